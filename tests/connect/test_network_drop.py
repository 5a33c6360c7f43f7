"""The outer network drops or changes under a connected tunnel, the kill switch on, on a network
where the client reaches its VPN server through a gateway (the lab with a router between the
client and the servers): the link goes down for a while, the link gets a new address, the default
route goes away for a while; each time the network set-up adds the default route again, as one
does after a drop or with a new lease. The tunnel carries traffic again within seconds, without
the user acting, and nothing leaves the client outside it meanwhile.

Linux takes every route of a link away when the link goes down or loses its address, among them
OpenVPN's route to its server through the gateway, and brings back only what the set-up adds
again: the program must make the connection again. A generator in the client's namespace sends
traffic of every kind all along, and tcpdump on the router's side of the client's link counts
every packet the client sends to anything but its VPN server, scenario by scenario."""

import ipaddress
import re
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import ACTIVATED, COMPLETED, DEACTIVATED, PROBE, client_run, end_openvpn, has_shutwall_table, \
    route_device, start_connected
from gui_session import GuiSession, LabNetwork, wait_until
from vaxo_testing import bound

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tunnel"))
from leak_capture import KINDS, Capture, TrafficGenerator  # noqa: E402

TARGET, TARGET6 = "203.0.113.80", "2001:db8:80::80"
RESOLVER, RESOLVER6 = "203.0.113.53", "2001:db8:53::53"
# The banner of a connection the program itself starts (not OpenVPN's own restart).
STARTED = re.compile(r"^CONNECTION PROCESS STARTED \(")
SERVER = re.compile(r"^QmlApp: Start connection to VPN : (\S+) ")
# The network watch has seen the tunnel: from now on a change is reported.
WATCHED = re.compile(r"^NetworkAnalyzer: current: ")
RECONNECT = "Application: Send 'reconnect' signal due to {} change"
# Rounds of the generator (one packet of every kind each) before the kill switch is on, when
# every packet leaves: the proof that the capture sees what it counts.
CONTROL_ROUNDS = 20


@pytest.fixture(scope="module")
def lab():
    network = LabNetwork("d", gateway=True)
    yield network
    network.close()


def ip_batch(lab, *commands):
    done = subprocess.run(lab.in_client("ip", "-batch", "-"), input="".join(c + "\n" for c in commands),
                          capture_output=True, text=True, timeout=bound(30))
    assert done.returncode == 0, (commands, done.stderr)


def link_down(seconds):
    def drop(lab, state):
        ip_batch(lab, f"link set {lab['LAB_CLIENT_IF']} down")
        time.sleep(seconds)  # the drop itself, not a wait for anything
        ip_batch(lab, f"link set {lab['LAB_CLIENT_IF']} up", f"route add default via {lab['LAB_GATEWAY_IP']}")
    return drop


def new_address(lab, state):
    """A new lease: the old address goes, with every route of the link, and a new one comes."""
    old = state["address"]
    network, host = old.rsplit(".", 1)
    new = f"{network}.{int(host) + 1}"
    ip_batch(lab, f"addr del {old}/24 dev {lab['LAB_CLIENT_IF']}", f"addr add {new}/24 dev {lab['LAB_CLIENT_IF']}",
             f"route add default via {lab['LAB_GATEWAY_IP']}")
    state["address"] = new


def default_route_gone(seconds):
    def drop(lab, state):
        ip_batch(lab, "route del default")
        time.sleep(seconds)  # the time without a default route, not a wait for anything
        ip_batch(lab, f"route add default via {lab['LAB_GATEWAY_IP']}")
    return drop


SCENARIOS = {
    "link down 5 s": link_down(5),
    "link down 40 s": link_down(40),
    "new address": new_address,
    "default route gone 10 s": default_route_gone(10),
}


@pytest.fixture
def network(lab):
    """The client's link as the lab made it, again after the test: its address, its default
    route, its IPv6; no tunnel and no kill switch left."""
    state = {"address": lab["LAB_CLIENT_IP"]}
    yield state
    end_openvpn(lab)
    link = lab["LAB_CLIENT_IF"]
    client_run(lab, "ip", "link", "del", "wg-vaxo")
    client_run(lab, "nft", "delete", "table", "inet", "vaxo_shutwall")
    client_run(lab, "ip", "link", "set", link, "up")
    client_run(lab, "ip", "addr", "flush", "dev", link, "scope", "global")
    client_run(lab, "ip", "addr", "add", f"{lab['LAB_CLIENT_IP']}/24", "dev", link)
    client_run(lab, "ip", "route", "replace", "default", "via", lab["LAB_GATEWAY_IP"])
    client_run(lab, "sysctl", "-q", "-w", f"net.ipv6.conf.{link}.disable_ipv6=0")
    client_run(lab, "ip", "addr", "replace", f"{lab['LAB_CLIENT_IP6']}/64", "dev", link, "nodad")
    client_run(lab, "ip", "-6", "route", "replace", "default", "via", lab["LAB_GATEWAY_IP6"])


def through_tunnel(lab):
    """A TCP connection to the lab's web server opens through a tunnel link: with the kill switch
    on nothing else could carry it. A connection not answered within a second counts as none
    (not stretched: while the tunnel is dead every try waits that long)."""
    if route_device(lab, lab["LAB_WEB_IP"]) not in ("tun0", "wg-vaxo"):
        return False
    return client_run(lab, "/usr/bin/python3", "-c", PROBE, lab["LAB_WEB_IP"], "443", "1").stdout.strip() == "open"


def phase_name(scenario):
    """The capture's phase of a scenario: a marker's name is one word."""
    return scenario.replace(" ", "-")


# (protocol, connection settings, scenarios). The 5 s drop already shows each protocol's way back;
# the 40 s one, which outlasts the watch's interval and OpenVPN's keepalive many times over, is
# left to OpenVPN over UDP, whose own time-out is the longest.
CASES = [
    ("udp", {}, ["link down 5 s", "link down 40 s", "new address", "default route gone 10 s"]),
    ("tcp", {"tcp": "true"}, ["link down 5 s", "new address", "default route gone 10 s"]),
    ("wireguard", {"wg_use": "true"}, ["link down 5 s", "new address", "default route gone 10 s"]),
]


@pytest.mark.parametrize("protocol,settings,scenarios", CASES, ids=[c[0] for c in CASES])
def test_after_the_network_drops_or_changes_the_tunnel_carries_traffic_again_and_nothing_leaves_outside_it(
        lab, network, pings, request, protocol, settings, scenarios):
    # Each reconnection chooses the best location again, from echoes measured through a tunnel
    # that the generator loads: Oslo answers first by far, so the choice stays the server whose
    # packets the capture counts as the tunnel's own (one ahead by a few milliseconds lost that
    # lead through a loaded TCP tunnel).
    pings({"192.0.2.11": 400, "192.0.2.13": 400, "192.0.2.15": 400})
    # The client reaches its servers through the gateway: the routes a drop takes matter.
    assert route_device(lab, lab["LAB_SERVER_IP"]) == lab["LAB_CLIENT_IF"]
    assert client_run(lab, "ip", "route", "get", lab["LAB_SERVER_IP"]).stdout.split()[2] == lab["LAB_GATEWAY_IP"]
    wireguard = protocol == "wireguard"
    figures = []
    phases = [phase_name(name) for name in scenarios]
    with GuiSession(lab=lab, tray=True, wireguard=wireguard) as session:
        capture = generator = None
        try:
            capture = Capture(["ip", "netns", "exec", lab["LAB_GATEWAY_NS"]], lab["LAB_GATEWAY_IF"],
                              lab["LAB_SERVER_IP"], direction="in")
            # Before the kill switch is on every packet leaves: the capture sees what it counts.
            control = TrafficGenerator(lab.in_client(), lab["LAB_SERVER_IP"], TARGET, TARGET6, RESOLVER, RESOLVER6,
                                       pause_ms=20)
            try:
                control.mark("control")
                capture.wait_phase("control")
                control.rounds(CONTROL_ROUNDS)
                control.mark("connecting")
                capture.wait_phase("connecting")
            finally:
                control.close()
            counts = capture.phase("control").counts
            assert {kind: counts[kind] for kind in KINDS if counts[kind] < CONTROL_ROUNDS} == {}

            vaxo = start_connected(session, lab, **settings)
            connected = vaxo.messages().index(COMPLETED)
            server = next(SERVER.search(m).group(1) for m in vaxo.messages() if SERVER.search(m))
            vaxo.wait_log(WATCHED, timeout=30, start=connected)
            wait_until(lambda: through_tunnel(lab), 30, "no traffic through the tunnel")
            # From here on the markers go to the server the program chose, which the count leaves
            # out: the tunnel's own packets.
            capture.server = ipaddress.ip_address(server)
            generator = TrafficGenerator(lab.in_client(), server, TARGET, TARGET6, RESOLVER, RESOLVER6, pause_ms=20)

            for name in scenarios:
                generator.mark(phase_name(name))
                capture.wait_phase(phase_name(name))
                start = len(vaxo.messages())
                SCENARIOS[name](lab, network)
                back = time.monotonic()
                wait_until(lambda: through_tunnel(lab), 60, f"{name}: no traffic through the tunnel again")
                figures.append((name, time.monotonic() - back))
                # The tunnel is back because the program made it again: an OpenVPN tunnel for the
                # default route that went away, a WireGuard one for the changed addresses (the
                # default route alone takes nothing a WireGuard tunnel needs).
                reason = "DEFAULT ROUTE" if not wireguard else None if name.startswith("default route") \
                    else "AVAILABLE IPs"
                if reason:
                    asked = vaxo.wait_log(RECONNECT.format(reason), timeout=30, start=start)
                    made = vaxo.wait_log(STARTED, timeout=30, start=asked)
                    again = vaxo.wait_log(COMPLETED, timeout=60, start=made)
                    vaxo.wait_log(ACTIVATED, timeout=30, start=again)
                    vaxo.wait_log(WATCHED, timeout=30, start=again)
                else:
                    assert not [m for m in vaxo.messages()[start:] if STARTED.search(m)]
                # The kill switch stayed all along, as on every planned reconnection.
                assert has_shutwall_table(lab)
                assert DEACTIVATED not in vaxo.messages()[connected:]
                generator.rounds(CONTROL_ROUNDS)
            generator.mark("end")
            capture.wait_phase("end")
        finally:
            if generator:
                generator.close()
            dropped = capture.close() if capture else None
            with request.config.pluginmanager.get_plugin("capturemanager").global_and_fixture_disabled():
                print()
                for name, seconds in figures:
                    print(f"network drop, {protocol}: {name:24} traffic through the tunnel again after "
                          f"{seconds:5.1f} s")
                for phase in (p for p in (capture.phases if capture else []) if p.name in phases):
                    print(f"network drop, {protocol}: {phase.name:24} to the server {phase.server:5}  "
                          f"elsewhere {phase.leaked:5}: {dict(phase.counts) or '-'}")
    assert dropped == 0
    leaks = {p.name: p.examples for p in capture.phases if p.name in phases and p.leaked}
    assert leaks == {}
