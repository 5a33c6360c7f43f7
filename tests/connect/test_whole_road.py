"""The whole road of a new user, in one run of the real `Vaxo` in the lab: sign in on the login
page, connect over UDP, then TCP 443, then WireGuard (the protocol chosen on the settings page
between the connections, as a user does), each carrying traffic behind the kill switch with the
VPN's resolver in the resolver file, IPv6 off and the DNS-leak test passing; send a support
message with the logs; quit. Afterwards the statistics are written, no kill-switch table is
left, and the resolver file and the IPv6 settings are exactly as before."""

import base64
import io
import json
import re
import time
import zipfile
from pathlib import Path


from conftest import (ACTIVATED, COMPLETED, DEACTIVATED, DISCONNECTED, DNS_DOT, SEND_MESSAGE, SETTINGS_PROTOCOL,
                      SETTINGS_TCP, SETTINGS_WIREGUARD, SUPPORT_MESSAGE, SUPPORT_SENT_OK, TAB_CONNECTION, TAB_SETTINGS,
                      TAB_SUPPORT, VaxoWindow, client_run, connect_probe, has_shutwall_table,
                      is_dark_blue, link_counter, open_settings_section, route_device, sign_in, signed_in,
                      vpn_dot_is_green)
from gui_session import GuiSession, wait_until

MENU_STOPPED = ["Connect", "Show", "-", "Quit"]
MENU_CONNECTED = ["Disconnect", "Show", "-", "Quit"]
CREATED = "Application: Created main window"
STARTED_SEPARATOR = re.compile(r"CONNECTION PROCESS STARTED \(Activate shutwall: (\w+), TCP 443:  (\w+),")


def wait_menu(session, entries, timeout=30):
    wait_until(lambda: session.tray_menu() == entries, timeout, f"the tray menu is not {entries}")


def ipv6_switches(lab):
    """Every link's disable_ipv6 switch in the client namespace (and the namespace's defaults)."""
    script = ("import glob, pathlib\n"
              "for p in sorted(glob.glob('/proc/sys/net/ipv6/conf/*/disable_ipv6')):\n"
              "    print(p.split('/')[-2], pathlib.Path(p).read_text().strip())\n")
    return dict(line.split() for line in client_run(lab, "/usr/bin/python3", "-c", script).stdout.splitlines())


def ipv6_addresses(lab):
    """The client namespace's global IPv6 addresses and IPv6 routes."""
    addresses = client_run(lab, "ip", "-6", "-o", "addr", "show", "scope", "global").stdout
    routes = client_run(lab, "ip", "-6", "route", "show").stdout
    return re.sub(r"valid_lft \S+ preferred_lft \S+", "", addresses), routes


def disable_ipv6(lab, link):
    return client_run(lab, "cat", f"/proc/sys/net/ipv6/conf/{link}/disable_ipv6").stdout.strip()


def leak_identifiers(lab, since):
    """The names of the DNS-leak checks the program asked the service about."""
    found = []
    for request in lab.requests(since, route="dnsleak"):
        query = dict(part.split("=", 1) for part in request["query"].split("&") if "=" in part)
        found += [name for name in query.get("identifiers", "").split(",") if name]
    return found


def resolver_saw(log, name):
    return Path(log).exists() and name in Path(log).read_text(errors="replace")


def nameservers(lab):
    text = Path(lab["LAB_CLIENT_RESOLV_CONF"]).read_text()
    return [line.split()[1] for line in text.splitlines() if line.startswith("nameserver ")]


def pushed_resolvers(vaxo, start):
    """The resolvers the OpenVPN server pushed for this connection, as the program read them."""
    for message in vaxo.messages()[start:]:
        if message.startswith("Parser: IPv4 DNS list: ("):
            return message[len("Parser: IPv4 DNS list: ("):-1].split(", ")
    raise AssertionError("no pushed resolver list in the log")


def openvpn_sockets(lab):
    """OpenVPN's sockets in the client namespace: (protocol, state, peer)."""
    lines = client_run(lab, "ss", "-Htuanp").stdout.splitlines()
    return [(f[0], f[1], f[5]) for f in map(str.split, lines) if '"openvpn"' in f[-1]]


def check_connection(lab, window, mark, link, resolvers):
    """While connected: the kill-switch table, traffic through the tunnel, the VPN's resolver in
    the resolver file, IPv6 off on the outer link, and a DNS-leak test that passed: the main
    page says so, and its names reached the VPN's resolver and not the outer one."""
    assert has_shutwall_table(lab)
    web = lab["LAB_WEB_IP"]
    assert route_device(lab, web) == link
    sent = link_counter(lab, link, "tx_packets")
    # Generous: the first packets wait for the tunnel's handshake, which a busy machine delays.
    assert connect_probe(lab, web, 443, timeout=20) == "open"
    assert link_counter(lab, link, "tx_packets") > sent

    wait_until(lambda: nameservers(lab) and set(nameservers(lab)) <= set(resolvers), 30,
               f"the resolver file does not name {resolvers} only: {nameservers(lab)}")
    assert disable_ipv6(lab, lab["LAB_CLIENT_IF"]) == "1"

    wait_until(lambda: vpn_dot_is_green(window.display, window.id, DNS_DOT), 60,
               "the main page does not show the DNS-leak test passed")
    names = leak_identifiers(lab, mark)
    assert names
    domain = lab["LAB_LEAK_DOMAIN"]
    for name in names:
        assert resolver_saw(lab["LAB_DNS_LOG_TUNNEL"], f"{name}.{domain}"), name
        assert not resolver_saw(lab["LAB_DNS_LOG_OUTER"], f"{name}.{domain}"), name


def connect(session, vaxo):
    start = len(vaxo.messages())
    session.click_tray_menu("Connect")
    vaxo.wait_log(COMPLETED, timeout=90, start=start)
    vaxo.wait_log(ACTIVATED, timeout=30, start=start)
    wait_menu(session, MENU_CONNECTED)
    return start


def disconnect(session, vaxo, lab):
    start = len(vaxo.messages())
    session.click_tray_menu("Disconnect")
    vaxo.wait_log(DISCONNECTED, timeout=60, start=start)
    vaxo.wait_log(DEACTIVATED, timeout=30, start=start)
    wait_menu(session, MENU_STOPPED)
    assert not has_shutwall_table(lab)


def started_with(vaxo, start):
    """(kill switch, TCP 443) of the connection started after `start`, as its log opens it."""
    for message in vaxo.messages()[start:]:
        match = STARTED_SEPARATOR.search(message)
        if match:
            return match.group(1), match.group(2)
    return None


def switch_setting(session, window, switch, saved):
    """Flips a switch of the settings page's protocol section and goes back to the last tab."""
    open_settings_section(window, SETTINGS_PROTOCOL)
    window.click(*switch)
    wait_until(lambda: saved in session.settings_file.read_text(), 30, f"{saved} is not saved")
    session.screenshot(f"whole-road-settings-{saved.split('=')[0]}")
    window.click(*TAB_SETTINGS)


def test_the_whole_road_of_a_new_user(lab, pings):
    began = time.monotonic()
    # Oslo answers first by far; its one server is the lab's main one, which serves UDP, TCP 443
    # and WireGuard.
    pings({"192.0.2.11": 150, "192.0.2.12": 1, "192.0.2.13": 150, "192.0.2.15": 150})
    resolver_file = Path(lab["LAB_CLIENT_RESOLV_CONF"])
    resolver_before = resolver_file.read_bytes()
    switches_before = ipv6_switches(lab)
    addresses_before = ipv6_addresses(lab)
    steps = {}

    def step(name):
        steps[name] = round(time.monotonic() - began, 1)

    try:
        with GuiSession(lab=lab, tray=True, wireguard=True) as session:
            # The service keeps the resolver file of its system root: here the very file the
            # lab's client namespace resolves with (it writes in place, so the link holds).
            etc = session.workspace.root / "etc"
            etc.mkdir(parents=True, exist_ok=True)
            (etc / "resolv.conf").hardlink_to(resolver_file)
            session.configure(general={"shutWall": "true", "connectOnStartup": "false", "sendLogs": "true",
                                       "verboseConnectionMessage": "false"})
            session.start_service()
            vaxo = session.start_vaxo()
            vaxo.wait_log(CREATED, timeout=60)

            with session.display() as display:
                window = VaxoWindow(session, display)
                mark = len(lab.requests())
                sign_in(window, lab["LAB_USER"], lab["LAB_PASSWORD"])
                vaxo.wait_log(signed_in(lab), timeout=60)
                session.screenshot("whole-road-signed-in")
                assert [e["form"][0] for e in lab.requests(mark, route="login")] == [["username", lab["LAB_USER"]]]
                step("sign-in")

                # UDP, where a new user starts.
                mark = len(lab.requests())
                start = connect(session, vaxo)
                assert started_with(vaxo, start) == ("true", "false")
                # OpenVPN's own socket (beside its management link to the program) is UDP.
                assert [proto for proto, _, peer in openvpn_sockets(lab) if not peer.startswith("[::1]")] == ["udp"]
                check_connection(lab, window, mark, "tun0", pushed_resolvers(vaxo, start))
                session.screenshot("whole-road-udp")
                disconnect(session, vaxo, lab)
                step("udp")

                # TCP 443, switched on on the settings page.
                switch_setting(session, window, SETTINGS_TCP, "tcp=true")
                mark = len(lab.requests())
                start = connect(session, vaxo)
                assert started_with(vaxo, start) == ("true", "true")
                assert [(proto, state, peer.rsplit(":", 1)[1]) for proto, state, peer in openvpn_sockets(lab)
                        if not peer.startswith("[::1]")] == [("tcp", "ESTAB", "443")]
                check_connection(lab, window, mark, "tun0", pushed_resolvers(vaxo, start))
                disconnect(session, vaxo, lab)
                step("tcp")

                # WireGuard, chosen on the settings page.
                switch_setting(session, window, SETTINGS_WIREGUARD, "wg_use=true")
                mark = len(lab.requests())
                start = connect(session, vaxo)
                assert "WireguardManager: Received CONNECTED state" in vaxo.messages()[start:]
                check_connection(lab, window, mark, "wg-vaxo", lab["LAB_WG_DNS"].split(","))
                session.screenshot("whole-road-wireguard")
                disconnect(session, vaxo, lab)
                wait_until(lambda: client_run(lab, "ip", "link", "show", "wg-vaxo").returncode != 0, 30,
                           "wg-vaxo is still there")
                step("wireguard")

                # A support message with the logs.
                mark = len(lab.requests())
                window.click(*TAB_SUPPORT)
                window.click(*SUPPORT_MESSAGE)
                window.type("The whole road went well.")
                window.click(*SEND_MESSAGE)
                [support] = wait_until(lambda: lab.requests(mark, route="support"), 60, "no support message")
                form = dict(support["form"])
                assert (form["username"], form["message"]) == (lab["LAB_USER"], "The whole road went well.")
                with zipfile.ZipFile(io.BytesIO(base64.b64decode(form["archive"]))) as archive:
                    assert any(name.endswith(".client.log") for name in archive.namelist()), archive.namelist()
                window.wait_pixel(SUPPORT_SENT_OK, is_dark_blue, "the thank-you popup")
                session.screenshot("whole-road-support-sent")
                window.click(*SUPPORT_SENT_OK)
                window.click(*TAB_CONNECTION)
                step("support")

            session.click_tray_menu("Quit")
            assert vaxo.wait(timeout=60) == 0
            # The traffic statistics, for the statistics page of the next start.
            written = {p.name for p in (session.home / ".local" / "share").rglob("statistics.*") if p.stat().st_size}
            assert written == {"statistics.day", "statistics.speed"}
            assert not [line for line in vaxo.log_lines() if lab["LAB_PASSWORD"] in line]
            step("quit")
    finally:
        # The session has ended what ran from its program folder, the tunnel service too.
        client_run(lab, "ip", "link", "del", "wg-vaxo")

    assert not has_shutwall_table(lab)
    assert resolver_file.read_bytes() == resolver_before
    # The service's TAP adapter stays installed, as an installed adapter does; every link that
    # was there before has its own setting back.
    switches_after = ipv6_switches(lab)
    assert {link: switches_after.get(link) for link in switches_before} == switches_before
    step("total")
    print("whole road, seconds since the start:", json.dumps(steps))
    # Switching IPv6 off drops the link's addresses and routes; switching it on gives them back.
    assert ipv6_addresses(lab) == addresses_before
