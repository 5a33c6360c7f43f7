"""What the desktop program does while it runs, in the lab with the real service and OpenVPN: the
log banners and notifications of a connection and its end, the tray's tool tip, the outer link's
IPv6 off and the default route through the tunnel while connected, the firewall of the client
named in the log, the system's sleep and wake-up, a moved route, and the orderly quit (also with
a service that no longer answers)."""

import os
import re
import signal
import subprocess

import pytest

from conftest import (ACTIVATED, COMPLETED, DEACTIVATED, DISCONNECTED, client_run, has_shutwall_table, hide_in_tray,
                      openvpn_pids, outer_disable_ipv6, start_connected, tunnel_default_routes, tunnel_links)
from gui_session import GuiSession, wait_until

CONNECTED_NOTE = ("You are connected to VAXO!",
                  "Enjoy your privacy! You are now browsing the internet completely anonymously.")
DISCONNECTED_NOTE = ("You’ve disconnected from VAXO!",
                     "You are no longer protected by VAXO. We recommend you connect again.")
STARTED = ("CONNECTION PROCESS STARTED (Activate shutwall: true, TCP 443:  false, IPv6: false, compression: false, "
           "minimize to system tray: true)")
TOOL_TIP = re.compile(r"^Connected for: \d\d:\d\d:\d\d\nDownload speed: \d+\.\d [KMG]bit/s\n"
                      r"Upload speed: \d+\.\d [KMG]bit/s$")
MENU_STOPPED = ["Connect", "Show", "-", "Quit"]
MENU_CONNECTED = ["Disconnect", "Show", "-", "Quit"]
GUARD = "Application: Quit guard timer event <>"
SETTINGS = {"connectOnStartup": "false", "shutWall": "true", "verboseConnectionMessage": "false",
            "enableNotifications": "true"}


def start_in_tray(session, lab, **general):
    """The service and `Vaxo` signed in with the lab's account, its window in the tray, ready to
    connect from the tray menu."""
    session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]), general=dict(SETTINGS, **general))
    if session.daemon is None:
        session.start_service()
    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: Created main window")
    hide_in_tray(session)
    wait_menu(session, MENU_STOPPED)
    return vaxo


def wait_menu(session, entries, timeout=60):
    wait_until(lambda: session.tray_menu() == entries, timeout,
               f"the tray menu is not {entries}: {session.tray_menu()}")


def connect_from_tray(session, vaxo, start=0):
    session.click_tray_menu("Connect")
    connected = vaxo.wait_log(COMPLETED, timeout=90, start=start)
    vaxo.wait_log(ACTIVATED, timeout=30, start=start)
    return connected


def wait_notification(session, expected, start=0):
    wait_until(lambda: expected in session.tray_notifications(start), 30,
               f"no notification {expected[0]!r}: {session.tray_notifications(start)}")


def test_a_connection_and_its_end_as_the_user_sees_them(lab_clean, pings):
    lab = lab_clean
    pings({})
    assert outer_disable_ipv6(lab) == 0
    assert not tunnel_default_routes(lab)
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_in_tray(session, lab)
        connected = connect_from_tray(session, vaxo)
        messages = vaxo.messages()
        assert messages.index(STARTED) < connected
        wait_notification(session, CONNECTED_NOTE)

        # IPv6 is off for the lab's account: the outer link's IPv6 is off while the tunnel is
        # up, and the default route goes through the tunnel.
        wait_until(lambda: outer_disable_ipv6(lab) == 1, 30, "IPv6 of the outer link stayed on")
        wait_until(lambda: tunnel_default_routes(lab), 30, "no default route through the tunnel")
        assert outer_disable_ipv6(lab, "lo") == 0
        wait_until(lambda: TOOL_TIP.match(session.tray_tool_tip()), 30,
                   f"no tool tip with the speeds: {session.tray_tool_tip()!r}")
        wait_menu(session, MENU_CONNECTED)

        mark = len(session.tray_events.snapshot())
        session.click_tray_menu("Disconnect")
        stopped = vaxo.wait_log(DISCONNECTED, timeout=60, start=connected)
        vaxo.wait_log(DEACTIVATED, timeout=30, start=connected)
        wait_notification(session, DISCONNECTED_NOTE, start=mark)
        wait_until(lambda: outer_disable_ipv6(lab) == 0, 30, "IPv6 of the outer link was not given back")
        wait_until(lambda: not tunnel_default_routes(lab), 30, "the default route through the tunnel stayed")
        wait_until(lambda: session.tray_tool_tip() == "", 30, "the tool tip stayed")
        assert "Reset Connection state after disconnection" in vaxo.messages()[stopped:]
        assert session.tray_notifications() == [CONNECTED_NOTE, DISCONNECTED_NOTE]
        assert not has_shutwall_table(lab)


# Filters of the client's own, as a user's system or a firewall manager keeps them; the tunnel's
# traffic passes as replies to what the client sent.
HOST_FILTER = """
table inet vaxo_lab_host {
  chain input { type filter hook input priority filter; policy drop; ct state established,related accept;
                iif "lo" accept; }
}
"""
FIREWALLD_LIKE = """
table inet firewalld {
  chain filter_INPUT {
    type filter hook input priority filter + 10; policy accept;
    ct state established,related accept; iif "lo" accept; jump filter_INPUT_ZONES;
    reject with icmpx admin-prohibited;
  }
  chain filter_INPUT_ZONES { }
}
"""
VERDICT = "FireWallController: Windows firewall enabled and managed by system: "
MANAGED_BY = "FireWallController: Windows firewall managed by: "


@pytest.mark.parametrize("table,ruleset,verdict,managers", [
    ("vaxo_lab_host", HOST_FILTER, "true", None),
    ("firewalld", FIREWALLD_LIKE, "false", "(firewalld)"),
], ids=["drop-policy input chain", "firewalld-like table"])
def test_the_firewall_of_the_client_is_named_in_the_log_when_connecting(lab_clean, pings, table, ruleset, verdict,
                                                                         managers):
    """The program runs as a user, who may not read the packet filter: what the service read
    for it is what the log names."""
    lab = lab_clean
    pings({})
    subprocess.run(lab.in_client("nft", "-f", "-"), input=ruleset, text=True, check=True, capture_output=True,
                   timeout=10)
    try:
        with GuiSession(lab=lab) as session:
            vaxo = start_connected(session, lab)
            messages = vaxo.messages()
            # Asked once, when the connection starts.
            verdicts = [i for i, m in enumerate(messages) if m.startswith(VERDICT)]
            assert [messages[i] for i in verdicts] == [VERDICT + verdict], [m for m in messages if "irewall" in m]
            assert verdicts[0] < messages.index(COMPLETED)
            assert "WindowsFirewall: Cannot get windows firewall state!" not in messages
            named = [m for m in messages if m.startswith(MANAGED_BY)]
            assert named == ([MANAGED_BY + managers] if managers else [])
    finally:
        subprocess.run(lab.in_client("nft", "delete", "table", "inet", table), capture_output=True, timeout=10)
