"""What the desktop program does while it runs, in the lab with the real service and OpenVPN: the
log banners and notifications of a connection and its end, the tray's tool tip, the outer link's
IPv6 off and the default route through the tunnel while connected, the firewall of the client
named in the log, the system's sleep and wake-up, a moved route, a reconnection to another data
centre with the kill switch kept, and the orderly quit (also with a service that no longer
answers, and at the end of the desktop session)."""

import json
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import (ACTIVATED, COMPLETED, DEACTIVATED, DISCONNECTED, FIRED, PROBE, Pages, client_run, end_openvpn,
                      has_shutwall_table, hide_in_tray, kill_openvpn, namespace_resolver, nameservers, openvpn_pids,
                      outer_disable_ipv6, route_device, start_connected, tunnel_default_routes, tunnel_links,
                      vpn_dot_is_green)
from gui_session import GuiSession, wait_until
from host_filters import FIREWALLD_LIKE, HOST_FILTER

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tunnel"))
from leak_capture import KINDS, Capture, TrafficGenerator  # noqa: E402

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
MENU_FIRED = ["Connect", "Show", "Disable shutwall", "-", "Quit"]
FIRED_NOTE = ("Shutwall activated!",
              "You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent exposure.")
GUARD = "Application: Quit guard timer event <>"
# The "Ok" button of the exit question, in window coordinates.
EXIT_OK = (170, 370)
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


def connect_from_tray(session, vaxo, start=0, kill_switch=True):
    session.click_tray_menu("Connect")
    connected = vaxo.wait_log(COMPLETED, timeout=90, start=start)
    if kill_switch:
        vaxo.wait_log(ACTIVATED, timeout=30, start=start)
    return connected


def is_button_blue(pixel):
    return pixel is not None and pixel[2] > pixel[0] + 60 and pixel[2] > 80


def quit_from_tray(session, vaxo, start):
    """Quit from the tray menu while connected: the window asks first, and the user agrees."""
    session.click_tray_menu("Quit")
    vaxo.wait_log("MainWindow: Show confirmation dialog (by timer)", start=start)
    with session.display() as display:
        window = wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")[0]
        wait_until(lambda: is_button_blue(display.pixel(window, *EXIT_OK)), 30, "the exit question is not shown")
        session.screenshot("runtime-quit-confirmation")
        session.xdotool("mousemove", "--window", window, *EXIT_OK, "click", "1")
    vaxo.wait_log("MainWindow: OnConfirmExitDialogAccepted", start=start)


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



def test_a_fired_kill_switch_is_notified_and_the_lost_tunnel_is_not(lab_clean, pings):
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_in_tray(session, lab)
        connected = connect_from_tray(session, vaxo)
        wait_notification(session, CONNECTED_NOTE)
        mark = len(session.tray_events.snapshot())
        kill_openvpn(lab)
        vaxo.wait_log(FIRED, timeout=30, start=connected)
        wait_notification(session, FIRED_NOTE, start=mark)
        vaxo.wait_log("Application: VAXO state is 'error' (5). shutwall state:  true", timeout=30, start=connected)
        wait_menu(session, MENU_FIRED)

        # Lifted from the tray: still nothing says the tunnel was left on purpose.
        lifted = len(vaxo.messages())
        session.click_tray_menu("Disable shutwall")
        vaxo.wait_log(DEACTIVATED, timeout=30, start=lifted)
        wait_menu(session, MENU_STOPPED)
        assert session.tray_notifications() == [CONNECTED_NOTE, FIRED_NOTE]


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


def test_quit_while_connected_leaves_nothing_behind_and_notifies_nothing_when_notifications_are_off(lab_clean,
                                                                                                      pings):
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_in_tray(session, lab, enableNotifications="false")
        connected = connect_from_tray(session, vaxo)
        wait_until(lambda: outer_disable_ipv6(lab) == 1, 30, "IPv6 of the outer link stayed on")
        wait_until(lambda: tunnel_default_routes(lab), 30, "no default route through the tunnel")
        wait_menu(session, MENU_CONNECTED)

        quit_from_tray(session, vaxo, connected)
        assert vaxo.wait(timeout=60) == 0
        # The tunnel was stopped, the kill switch lifted (its FINISHED awaited) and the bindings
        # given back before the program ended, without the guard.
        assert not tunnel_links(lab)
        assert not openvpn_pids(lab)
        assert not has_shutwall_table(lab)
        assert outer_disable_ipv6(lab) == 0
        assert not tunnel_default_routes(lab)
        messages = vaxo.messages()[connected:]
        order = ["Application: Quit requested", "Application: Send signal to disconnect from VPN and close app",
                 DISCONNECTED, "Application: Do quit", "Application: The service finished the quit's requests"]
        assert [m for m in messages if m in order] == order, messages
        assert GUARD not in messages
        session.wait_tray_clients_gone(vaxo.process.pid)
        assert session.tray_notifications() == []


@pytest.mark.parametrize("protocol,sig", [("OpenVPN", signal.SIGTERM), ("WireGuard", signal.SIGTERM),
                                          ("WireGuard", signal.SIGHUP)],
                         ids=["openvpn-sigterm", "wireguard-sigterm", "wireguard-sighup"])
def test_the_end_of_the_desktop_session_closes_the_tunnel_and_gives_everything_back(lab_clean, pings, protocol, sig):
    """A desktop session that ends (or `systemctl --user stop`) sends SIGTERM, a terminal that
    closes SIGHUP: the program ends without asking, as Quit does once confirmed, and leaves
    neither the tunnel, the kill switch, the VPN's resolver nor wg-pilot behind."""
    lab = lab_clean
    pings({})
    wireguard = protocol == "WireGuard"
    original = f"# the user's own\nnameserver {lab['LAB_OUTER_DNS']}\n".encode()
    try:
        with GuiSession(lab=lab, wireguard=wireguard) as session, \
                namespace_resolver(session, lab, original) as resolver:
            vaxo = start_connected(session, lab, wg_use=str(wireguard).lower())
            wait_until(lambda: nameservers(resolver) and resolver.read_bytes() != original, 30,
                       "the VPN's resolver is not set")
            assert has_shutwall_table(lab)
            if wireguard:
                assert client_run(lab, "ip", "link", "show", "wg-vaxo").returncode == 0
                assert session.programs_running("wg-pilot")
            else:
                assert tunnel_links(lab)
            connected = len(vaxo.messages())

            vaxo.process.send_signal(sig)
            assert vaxo.wait(timeout=60) == 0
            messages = vaxo.messages()[connected:]
            order = [f"Application: The desktop session ends ({sig.name})", "MainWindow: Commit data",
                     "MainWindow: Exit handler (system quit / user request),  started", "Application: Quit requested",
                     "Application: Send signal to disconnect from VPN and close app", DISCONNECTED,
                     "Application: Do quit", "Application: The service finished the quit's requests"]
            assert [m for m in messages if m in order] == order, messages
            assert GUARD not in messages
            assert not tunnel_links(lab)
            assert client_run(lab, "ip", "link", "show", "wg-vaxo").returncode != 0
            assert not openvpn_pids(lab)
            assert not has_shutwall_table(lab)
            assert resolver.read_bytes() == original
            assert not session.programs_running("wg-pilot")
            assert not (session.workspace.wireguard_run / "wg-vaxo.sock").exists()
    finally:
        # A tunnel left by a failed test goes with its link.
        client_run(lab, "ip", "link", "del", "wg-vaxo")


def test_quit_with_the_service_hung_ends_when_the_guard_fires(lab_clean, pings):
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_in_tray(session, lab)
        connected = connect_from_tray(session, vaxo)
        wait_menu(session, MENU_CONNECTED)
        daemon = session.daemon.process.pid
        os.kill(daemon, signal.SIGSTOP)
        try:
            quit_from_tray(session, vaxo, connected)
            assert vaxo.wait(timeout=60) == 0
            messages = vaxo.messages()[connected:]
            assert "Application: Send signal to disconnect from VPN and close app" in messages
            assert GUARD in messages
            assert messages.index("Application: Quit requested") < messages.index(GUARD)
            assert "Application: The service finished the quit's requests" not in messages
        finally:
            os.kill(daemon, signal.SIGCONT)
        # The service, going on, carries out what reached it before the program ended: the
        # bindings come back. The tunnel never reported its end, so the kill switch stays and
        # nothing leaves outside the tunnel until the next start lifts it.
        wait_until(lambda: outer_disable_ipv6(lab) == 0, 60, "IPv6 of the outer link was not given back")
        assert has_shutwall_table(lab)
        again = session.start_vaxo()
        again.wait_log(DEACTIVATED, timeout=60)
        assert not has_shutwall_table(lab)


def test_sleep_closes_the_tunnel_and_the_wake_up_connects_again(lab_clean, pings):
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab, tray=True, logind=True) as session:
        vaxo = start_in_tray(session, lab, shutWall="false")
        lock = session.wait_logind_event("inhibit")
        connected = connect_from_tray(session, vaxo, kill_switch=False)
        wait_menu(session, MENU_CONNECTED)

        mark = session.system_sleep(True)
        vaxo.wait_log("Application: Send disconnect signal", start=connected)
        stopped = vaxo.wait_log(DISCONNECTED, timeout=60, start=connected)
        # The sleep waits for the tunnel to close, no longer.
        session.wait_logind_event("lock-released", start=mark, id=lock["id"])
        assert not tunnel_links(lab)

        session.system_sleep(False)
        vaxo.wait_log("Application: Send signal to connect", timeout=60, start=stopped)
        vaxo.wait_log(COMPLETED, timeout=90, start=stopped)
        wait_until(lambda: tunnel_links(lab), 30, "no tunnel after the wake-up")
        messages = vaxo.messages()[stopped:]
        assert "Application: Network is available: true" in messages
        assert "Application: On power resume, already in normal state" in messages


def test_the_kill_switch_stays_across_the_sleep_and_without_internet_the_wake_up_gives_up(lab_clean, pings):
    """The lab's resolver lies outside the private ranges the kill switch lets through, so the
    kept kill switch blocks the wake-up's connectivity tests: after four the program stops
    trying, and the kill switch stays."""
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab, tray=True, logind=True) as session:
        vaxo = start_in_tray(session, lab)
        lock = session.wait_logind_event("inhibit")
        connected = connect_from_tray(session, vaxo)
        wait_menu(session, MENU_CONNECTED)

        mark = session.system_sleep(True)
        stopped = vaxo.wait_log(DISCONNECTED, timeout=60, start=connected)
        session.wait_logind_event("lock-released", start=mark, id=lock["id"])
        assert not tunnel_links(lab)
        assert has_shutwall_table(lab)

        session.system_sleep(False)
        vaxo.wait_log("Application::restartAfterSleepTimerEvent: Reconnection: 4", timeout=90, start=stopped)
        messages = vaxo.messages()[stopped:]
        assert messages.count("Application: Network is available: false") == 4
        assert "Application: Send signal to connect" not in messages
        assert DEACTIVATED not in messages
        assert has_shutwall_table(lab)
        assert not tunnel_links(lab)


def tunnel_subnet_prefix(lab):
    shown = client_run(lab, "ip", "-4", "-o", "addr", "show", "dev", "tun0").stdout
    address = re.search(r"inet (\d+\.\d+\.\d+)\.\d+/", shown)
    assert address, "tun0 has no IPv4 address"
    return address.group(1)


def tunnel_gateway(lab):
    """The tunnel's gateway, as the lab's servers push it: the first address of its subnet."""
    return tunnel_subnet_prefix(lab) + ".1"


def tunnel_gateway_elsewhere(lab):
    """Another address in the tunnel's subnet than its gateway."""
    return tunnel_subnet_prefix(lab) + ".254"


def test_over_openvpn_a_moved_default_route_reconnects_and_a_new_address_does_not(lab_clean, pings):
    """The network watch follows the tunnel link's default route (the route through the tunnel,
    whose gateway is the one OpenVPN's routes through it name) and the addresses of the other links."""
    lab = lab_clean
    pings({})
    try:
        with GuiSession(lab=lab, tray=True) as session:
            vaxo = start_in_tray(session, lab)
            connected = connect_from_tray(session, vaxo)
            # The watch has seen the tunnel and remembered its route.
            vaxo.wait_log(re.compile(r'^NetworkAnalyzer: current:  QPair\("",""\)  new: QPair\("default","%s"\)$'
                                     % re.escape(tunnel_gateway(lab))), timeout=30, start=connected)

            # Another link comes up with an address (a second network): reported, but an
            # OpenVPN tunnel does not depend on it.
            for command in (("link", "add", "vxnew0", "type", "veth", "peer", "name", "vxnew1"),
                            ("addr", "add", "192.0.2.200/24", "dev", "vxnew0"), ("link", "set", "vxnew1", "up"),
                            ("link", "set", "vxnew0", "up")):
                assert client_run(lab, "ip", *command).returncode == 0, command
            addresses = vaxo.wait_log("Application: Send 'reconnect' signal due to AVAILABLE IPs change", timeout=30,
                                      start=connected)

            # The tunnel's gateway moves (the routes OpenVPN made through it now go elsewhere in
            # its subnet): reconnect.
            tunnel = tunnel_default_routes(lab)
            assert len(tunnel) == 1, tunnel
            moved_to = tunnel_gateway_elsewhere(lab)
            for half in ("0.0.0.0/1", "128.0.0.0/1"):
                assert client_run(lab, "ip", "route", "replace", half, "via", moved_to, "dev", "tun0").returncode == 0
            moved = vaxo.wait_log("Application: Send 'reconnect' signal due to DEFAULT ROUTE change", timeout=30,
                                  start=addresses)
            assert not [m for m in vaxo.messages()[addresses:moved] if m.startswith("Application: VAXO state is")]
            again = vaxo.wait_log(COMPLETED, timeout=90, start=moved)
            states = [m for m in vaxo.messages()[moved:again] if m.startswith("Application: VAXO state is")]
            assert states[-1] == "Application: VAXO state is 'connected' (2). shutwall state:  false", states
            wait_until(lambda: tunnel_default_routes(lab) == tunnel, 30,
                       f"the route through the new tunnel is not the old one: {tunnel_default_routes(lab)}")
    finally:
        client_run(lab, "ip", "link", "del", "vxnew0")


# The best server of Oslo's data centre, and of Stockholm's (the less loaded of its two).
OSLO, STOCKHOLM = "198.18.0.21", "198.18.0.3"
OSLO_PING, STOCKHOLM_PING = "192.0.2.12", "192.0.2.11"
# Stockholm's echo measured anew once its delay is the lowest: well below the others' 300 ms
# (and not the 999999 ms of an echo that got no answer).
STOCKHOLM_MEASURED = re.compile(r"^NetworkTest: Ping for IP: %s - (\d{1,2}|1\d\d|2[0-4]\d)ms$"
                                % re.escape(STOCKHOLM_PING))
SENT = "DaemonProxyBase: Send command: "
# The VPN page's "Reconnect", under "Disconnect" at the right of its footer.
RECONNECT = (415, 617)
TARGET, TARGET6 = "203.0.113.80", "2001:db8:80::80"
RESOLVER, RESOLVER6 = "203.0.113.53", "2001:db8:53::53"
# Generator rounds (one packet of every kind each) a phase covers after its closing event.
ROUNDS = 20


def echo_delays(best):
    """The data centres' echo delays: `best` answers at once, the others late."""
    return {address: 10 if address == best else 300 for address in ("192.0.2.11", "192.0.2.12", "192.0.2.13",
                                                                     "192.0.2.15")}


def start_to(server):
    return re.compile(r"^QmlApp: Start connection to VPN : %s \(" % re.escape(server))


def first_sent(messages, text):
    return next(i for i, m in enumerate(messages) if m.startswith(SENT) and text in m)


def test_a_reconnection_to_another_data_centre_moves_the_kept_kill_switch_to_its_server(lab_clean, pings,
                                                                                      request):
    """Each reconnection chooses the location again, by the pings measured last. The kill switch
    kept across it lets only the last tunnel's server through: it must let the newly chosen one
    through before that tunnel starts, and nothing may leave outside the tunnels meanwhile.
    tcpdump on the client's link counts every packet to anything but the two servers while a
    generator sends traffic of every kind."""
    lab = lab_clean
    pings(echo_delays(OSLO_PING))
    figures = []
    with GuiSession(lab=lab) as session:
        capture = generator = None
        try:
            capture = Capture(lab.in_client(), lab["LAB_CLIENT_IF"], OSLO, more_servers=(STOCKHOLM,))
            # Before the kill switch is on every packet leaves: the capture sees what it counts.
            control = TrafficGenerator(lab.in_client(), OSLO, TARGET, TARGET6, RESOLVER, RESOLVER6, pause_ms=20)
            try:
                control.mark("control")
                capture.wait_phase("control")
                control.rounds(ROUNDS)
                control.mark("connecting")
                capture.wait_phase("connecting")
            finally:
                control.close()
            counts = capture.phase("control").counts
            assert {kind: counts[kind] for kind in KINDS if counts[kind] < ROUNDS} == {}

            vaxo = start_connected(session, lab)
            connected = vaxo.messages().index(COMPLETED)
            assert [m for m in vaxo.messages() if start_to(OSLO).match(m)]
            generator = TrafficGenerator(lab.in_client(), OSLO, TARGET, TARGET6, RESOLVER, RESOLVER6, pause_ms=20)
            generator.mark("reconnections")
            capture.wait_phase("reconnections")
            pings(echo_delays(STOCKHOLM_PING))
            with session.display() as display:
                pages = Pages(session, vaxo, display)
                # The first reconnection still goes by the pings of the start, to the same server;
                # the refresh after it measures them anew.
                wait_until(lambda: vpn_dot_is_green(display, pages.window), 60, "the VPN page is not shown")
                pages.screenshot("runtime-reconnect-first-server")
                same = len(vaxo.messages())
                pages.click(RECONNECT)
                again = vaxo.wait_log(COMPLETED, timeout=90, start=same)
                vaxo.wait_log(ACTIVATED, timeout=30, start=again)
                assert [m for m in vaxo.messages()[same:again] if start_to(OSLO).match(m)]
                assert not [m for m in vaxo.messages()[same:] if m.startswith("FireWallController: Filters let ")]
                vaxo.wait_log(STOCKHOLM_MEASURED, timeout=90, start=same)

                wait_until(lambda: vpn_dot_is_green(display, pages.window), 60, "the VPN page is not shown")
                other = len(vaxo.messages())
                pages.click(RECONNECT)
                clicked = time.monotonic()
                chosen = vaxo.wait_log(start_to(STOCKHOLM), timeout=30, start=other)
                again = vaxo.wait_log(COMPLETED, timeout=90, start=chosen)
                figures.append(("to the other server, from the click to connected", time.monotonic() - clicked))
                vaxo.wait_log(ACTIVATED, timeout=30, start=again)
                wait_until(lambda: vpn_dot_is_green(display, pages.window), 60, "the VPN page is not shown")
                pages.screenshot("runtime-reconnect-other-server")
            messages = vaxo.messages()
            # The filters went to the new server before the old tunnel's end and the new one's
            # start were asked for.
            moved = first_sent(messages[other:], f"firewall all enable shutwall {STOCKHOLM} ")
            assert moved < first_sent(messages[other:], ",killvaxo ") < first_sent(messages[other:], ",startvaxo ")
            # Kept all along, and nothing told the user otherwise.
            assert DEACTIVATED not in messages[connected:]
            assert FIRED not in messages
            assert has_shutwall_table(lab)
            wait_until(lambda: route_device(lab, lab["LAB_WEB_IP"]) == "tun0" and client_run(
                lab, "/usr/bin/python3", "-c", PROBE, lab["LAB_WEB_IP"], "443", "5").stdout.strip() == "open", 30,
                "no traffic through the tunnel to the other server")
            generator.rounds(ROUNDS)
            generator.close()
            # The old server may be out of reach now: the last marker goes to the new one.
            generator = TrafficGenerator(lab.in_client(), STOCKHOLM, TARGET, TARGET6, RESOLVER, RESOLVER6,
                                         pause_ms=20)
            generator.mark("end")
            capture.wait_phase("end")
        finally:
            if generator:
                generator.close()
            dropped = capture.close() if capture else None
            with request.config.pluginmanager.get_plugin("capturemanager").global_and_fixture_disabled():
                print()
                for name, seconds in figures:
                    print(f"reconnection {name}: {seconds:5.1f} s")
                for phase in (p for p in (capture.phases if capture else []) if p.name == "reconnections"):
                    print(f"reconnections: to the servers {phase.server:5}  elsewhere {phase.leaked:5}: "
                          f"{dict(phase.counts) or '-'}")
    assert dropped == 0
    leaks = {p.name: p.examples for p in capture.phases if p.name == "reconnections" and p.leaked}
    assert leaks == {}


def test_after_a_crash_while_connected_the_next_start_gives_the_bindings_back_and_lifts_the_kill_switch(lab_clean,
                                                                                                      pings):
    """The user's own IPv6 bindings are kept in the user's application data until they have been
    given back, so that the next start can give them back after a crash."""
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab) as session:
        vaxo = start_connected(session, lab)
        wait_until(lambda: outer_disable_ipv6(lab) == 1, 30, "IPv6 of the outer link stayed on")
        saved = list(session.home.rglob("ipv6-bindings"))
        assert len(saved) == 1, saved
        vaxo.kill()
        end_openvpn(lab)
        assert outer_disable_ipv6(lab) == 1
        assert has_shutwall_table(lab)

        session.configure(general={"connectOnStartup": "false", "shutWall": "true"})
        again = session.start_vaxo()
        again.wait_log("Ipv6BindingControl: IPv6 bindings saved by an earlier run are given back")
        again.wait_log(DEACTIVATED, timeout=60)
        assert not has_shutwall_table(lab)
        wait_until(lambda: outer_disable_ipv6(lab) == 0, 30, "IPv6 of the outer link was not given back")
        wait_until(lambda: not saved[0].exists(), 30, "the saved bindings stayed after they were given back")
        assert COMPLETED not in again.messages()



def test_quit_after_a_refused_tunnel_login_lifts_the_fired_kill_switch_without_the_guard(lab_clean, pings):
    """The account's password changes while connected: OpenVPN, reconnecting, has its login
    refused and ends, and the kill switch fires. The attempt ends stopped, so Quit is carried out
    at once and lifts the kill switch."""
    lab = lab_clean
    pings({})
    users = Path(lab["LAB_STATE"]) / "users"
    accepted = users.read_text()
    try:
        with GuiSession(lab=lab, tray=True) as session:
            vaxo = start_in_tray(session, lab)
            connected = connect_from_tray(session, vaxo)
            users.write_text(f"{lab['LAB_USER']}:not-the-password-any-more\n")
            for pid in openvpn_pids(lab):
                os.kill(pid, signal.SIGUSR1)
            vaxo.wait_log("VaxoProcess: Send signal auth_error", timeout=60, start=connected)
            stopped = vaxo.wait_log("VaxoProcess: New VAXO state is 'stopped' (1).", timeout=60, start=connected)
            vaxo.wait_log(FIRED, timeout=30, start=connected)
            wait_menu(session, MENU_FIRED)
            assert has_shutwall_table(lab)

            session.click_tray_menu("Quit")
            assert vaxo.wait(timeout=60) == 0
            messages = vaxo.messages()
            assert GUARD not in messages[connected:]
            states = [m for m in messages[connected:] if m.startswith("VaxoProcess: New VAXO state")]
            assert not any(m.startswith("VaxoProcess: New VAXO state") for m in messages[stopped + 1:]), states
            assert "Application: Do quit" in messages[stopped:]
            assert not has_shutwall_table(lab)
            assert not openvpn_pids(lab)
    finally:
        users.write_text(accepted)


def test_a_connect_from_the_tray_opens_no_bus_connection(lab_clean, pings):
    """The connect's log banner names the tray setting, which holds only while the desktop has a
    tray: the program asks over the bus connection it has, not over a new one each time (some
    milliseconds on the way of every connect)."""
    lab = lab_clean
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_in_tray(session, lab, enableNotifications="false")
        mark = len(session.tray_events.snapshot())
        connect_from_tray(session, vaxo, start=len(vaxo.messages()))
        events = [json.loads(line) for line in session.tray_events.snapshot()[mark:] if line.startswith("{")]
        assert [e for e in events if e["event"] == "client-new" and e["pid"] == vaxo.process.pid] == []
