"""The DNS-leak guard around a connection of the real `Vaxo` in the lab: the client namespace's
resolver file is the one the service's DNS tool rewrites. Connected, the file names the VPN's
resolver and the page's leak test finds only the tunnel's resolver asking; a file another program
overwrites is put right; disconnecting, or a service start after `Vaxo` died, brings the user's
file back byte for byte. Without a working guard and without the kill switch, the outer resolver
sees the lookups and the page says so."""

import re
from pathlib import Path

import pytest

from conftest import DISCONNECTED, end_openvpn, main_window, namespace_resolver, nameservers, start_connected
from gui_session import GuiSession, wait_until

# The status strip's DNS dot, in window coordinates (third of four entries).
DNS_DOT = (257, 89)
WRONG_DNS = re.compile(r"^DnsKeeper: Wrong DNS addresses detected, expected: ")
# The exit question's "Ok" button on the screen (the window stands at its top left corner).
EXIT_OK = (169, 371)
DOT_COLOURS = {"enabled": (0xB9, 0xDE, 0x64), "unprotected": (0xF4, 0xC9, 0x2D), "off": (0x85, 0x9C, 0xB3)}


def user_resolver(lab):
    return (f"# the user's own\nsearch lab.example\nnameserver {lab['LAB_OUTER_DNS']}\n"
            "options edns0 timeout:2\n").encode()


def saved_settings(session):
    return session.workspace.root / "var/lib/dnskeeper/VAXO-DNS.ini"


def dns_dot(display, window):
    """What the DNS entry of the status strip shows by its colour, or None (busy, hidden)."""
    pixel = display.pixel(window, *DNS_DOT)
    if pixel is None:
        return None
    for name, colour in DOT_COLOURS.items():
        if all(abs(a - b) <= 12 for a, b in zip(pixel, colour)):
            return name
    return None


def leak_checks(lab, mark):
    """The identifiers of each leak check the double was asked, in order."""
    return [request["query"][len("identifiers="):].split(",") for request in lab.requests(mark, route="dnsleak")]


def asked_by(log_path, identifiers):
    text = Path(log_path).read_text().lower()
    return [i for i in identifiers if i in text]


def tunnel_resolvers(lab):
    return lab["LAB_TUNNEL_DNS_ALL"].split(",")


def test_guard_keeps_the_tunnel_resolver_and_the_leak_test_finds_no_leak(lab, pings):
    pings({})
    original = user_resolver(lab)
    mark = len(lab.requests())
    with GuiSession(lab=lab, tray=True) as session, namespace_resolver(session, lab, original) as resolver:
        vaxo = start_connected(session, lab)
        # The VPN's resolver replaces the user's; what it replaced is saved.
        wait_until(lambda: nameservers(resolver) and set(nameservers(resolver)) <= set(tunnel_resolvers(lab)), 30,
                   "the VPN's resolver is not in the namespace's resolver file")
        pushed = nameservers(resolver)
        text = resolver.read_bytes()
        assert b"search lab.example\n" in text and b"options edns0 timeout:2\n" in text
        assert saved_settings(session).exists()
        vaxo.wait_log("VpnConnectionInfo: Send signal dns_set_ok", timeout=30)

        with session.display() as display:
            window = main_window(session, display)
            wait_until(lambda: dns_dot(display, window) == "enabled", 60, "the page does not show DNS protected")
            session.screenshot("dnsguard-connected-no-leak")
        checks = leak_checks(lab, mark)
        assert checks and all(len(check) == 5 for check in checks)
        every = [i for check in checks for i in check]
        assert asked_by(lab["LAB_DNS_LOG_TUNNEL"], every) == every
        assert asked_by(lab["LAB_DNS_LOG_OUTER"], every) == []

        # Another program puts the outer resolver back while connected: the guard notices and
        # the VPN's comes back.
        start = len(vaxo.messages())
        resolver.write_bytes(f"nameserver {lab['LAB_OUTER_DNS']}\n".encode())
        vaxo.wait_log(WRONG_DNS, timeout=30, start=start)
        try:
            wait_until(lambda: nameservers(resolver) == pushed, 30, "the overwritten resolver file was not reset")
        except AssertionError as error:
            raise AssertionError(f"{error}: {resolver.read_bytes()!r}\n" + "\n".join(
                m for m in vaxo.messages()[start:] if "Dns" in m or "dns" in m) + "\n--- service:\n"
                + "\n".join(session.daemon.messages()[-30:])) from None

        # Disconnecting restores the user's file byte for byte and drops the saved copy.
        start = len(vaxo.messages())
        session.click_tray_menu("Disconnect")
        vaxo.wait_log(DISCONNECTED, timeout=30, start=start)
        vaxo.wait_log("DnsKeeper::restoreDns finished with status: 0", timeout=30, start=start)
        assert resolver.read_bytes() == original
        assert not saved_settings(session).exists()


@pytest.mark.parametrize("tool_exit", [1, 0], ids=["tool-fails", "tool-claims-success"])
def test_without_a_working_guard_or_kill_switch_the_page_reports_the_dns_unprotected(lab, pings, tool_exit):
    """A DNS tool that changes nothing cannot set the VPN's resolver. When it says so, the page
    says so at once and no leak test runs against a resolver that was never set; when it claims
    success, the leak test finds the outer resolver seeing the lookups."""
    pings({})
    original = user_resolver(lab)
    mark = len(lab.requests())
    with GuiSession(lab=lab, tray=True) as session, namespace_resolver(session, lab, original) as resolver:
        tool = session.workspace.program / "dnskeeper"
        tool.unlink()
        session.workspace.add_script("dnskeeper", f"#!/bin/sh\nexit {tool_exit}\n")
        vaxo = start_connected(session, lab, shutWall="false")
        if tool_exit:
            vaxo.wait_log("DnsKeeper: Setting up VAXO DNS addresses failed", timeout=30)
            vaxo.wait_log("VpnConnectionInfo: Send signal dns_set_fail", timeout=30)
        else:
            vaxo.wait_log("DnsKeeper: Setting up VAXO DNS addresses succeeded", timeout=30)

        with session.display() as display:
            window = main_window(session, display)
            wait_until(lambda: dns_dot(display, window) == "unprotected", 120,
                       "the page does not report the DNS unprotected")
            session.screenshot(f"dnsguard-unprotected-{'tool-fails' if tool_exit else 'tool-claims-success'}")
        assert resolver.read_bytes() == original
        checks = leak_checks(lab, mark)
        if tool_exit:
            assert checks == []
            assert "VpnConnectionInfo: Send signal dns_set_ok" not in vaxo.messages()
        else:
            assert checks
            # The outer resolver answered every lookup of the last check, and is named as the leak.
            assert asked_by(lab["LAB_DNS_LOG_OUTER"], checks[-1]) == checks[-1]


def test_vaxo_killed_while_connected_is_undone_by_the_next_service_start(lab, pings):
    pings({})
    original = user_resolver(lab)
    with GuiSession(lab=lab) as session, namespace_resolver(session, lab, original) as resolver:
        vaxo = start_connected(session, lab)
        wait_until(lambda: nameservers(resolver) and set(nameservers(resolver)) <= set(tunnel_resolvers(lab)), 30,
                   "the VPN's resolver is not in the namespace's resolver file")
        assert saved_settings(session).exists()

        vaxo.kill()
        end_openvpn(lab)
        session.daemon.stop(timeout=10)
        assert resolver.read_bytes() != original

        daemon = session.start_service()
        daemon.wait_message("Found DNS config", timeout=15)
        daemon.wait_message("DNS service app started", timeout=15)
        wait_until(lambda: not saved_settings(session).exists(), 30, "VAXO-DNS.ini was not removed")
        assert resolver.read_bytes() == original


def test_quitting_from_the_tray_while_connected_restores_the_users_file(lab, pings):
    pings({})
    original = user_resolver(lab)
    with GuiSession(lab=lab, tray=True) as session, namespace_resolver(session, lab, original) as resolver:
        vaxo = start_connected(session, lab)
        wait_until(lambda: nameservers(resolver) and set(nameservers(resolver)) <= set(tunnel_resolvers(lab)), 30,
                   "the VPN's resolver is not in the namespace's resolver file")
        # Connected, the program asks first; the user says yes.
        session.click_tray_menu("Quit")
        vaxo.wait_log("MainWindow: Show confirmation dialog (by timer)", timeout=30)
        session.screenshot("dnsguard-exit-question")

        def answer_yes():
            session.xdotool("mousemove", *EXIT_OK, "click", "1")
            return "MainWindow: OnConfirmExitDialogAccepted" in vaxo.messages()
        wait_until(answer_yes, 30, "the exit question was not answered")
        assert vaxo.wait(timeout=60) == 0
        wait_until(lambda: not saved_settings(session).exists(), 30, "VAXO-DNS.ini was not removed")
        assert resolver.read_bytes() == original
