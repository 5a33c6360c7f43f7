"""The network watch on real links in a namespace of the test's own: the adapter list with its
tunnel gateway, and the analyzer's reports as the links change under it."""

import os
import subprocess
import time
import uuid

import pytest

from vaxo_netns import IP, Namespace
from vaxo_testing import LineReader, TEST_BIN_DIR, bound

PROBE = TEST_BIN_DIR / "networkwatch-probe"
ID_NAMESPACE = uuid.UUID("fb6eeb70-b3cf-4c07-bc3c-28c784cde85b")
WG = f"wgnw{os.getpid() % 10000000}"
INTERVAL_MS = 50
QUIET = 0.5  # ten poll cycles: long enough to see a report that should not come


def adapter_id(name):
    return "{" + str(uuid.uuid5(ID_NAMESPACE, name)).upper() + "}"


def add_veth(ns, name, address=None):
    ns.ip("link", "add", name, "type", "veth", "peer", "name", name + "p")
    if address:
        ns.ip("addr", "add", address, "dev", name)
    ns.ip("link", "set", name + "p", "up")
    ns.ip("link", "set", name, "up")


def listing(ns, tunnel):
    result = ns.run(PROBE, "--list", tunnel)
    assert result.returncode == 0, result.stderr
    return [tuple(l.split(" ")[1:]) for l in result.stdout.splitlines() if l.startswith("ENTRY ")]


@pytest.fixture
def lan():
    """A namespace with a LAN link (default route) and an OpenVPN-style tun link whose two half
    routes cover the default route."""
    with Namespace("nw") as ns:
        add_veth(ns, "lan0", "192.168.50.2/24")
        ns.ip("route", "add", "default", "via", "192.168.50.1", "dev", "lan0")
        ns.ip("tuntap", "add", "dev", "tun0", "mode", "tun")
        ns.ip("addr", "add", "10.8.0.2/24", "dev", "tun0")
        ns.ip("link", "set", "tun0", "up")
        for half in ("0.0.0.0/1", "128.0.0.0/1"):
            ns.ip("route", "add", half, "via", "10.8.0.1", "dev", "tun0")
        yield ns


def test_adapter_list_marks_the_tunnel_with_its_first_gateway(lan):
    add_veth(lan, "ll0", "169.254.7.7/16")  # link-local only: never listed
    lan.add_wireguard_go(WG, "10.9.0.2/24")
    lan.ip("route", "add", "0.0.0.0/1", "dev", WG, "metric", "100")

    base = [(adapter_id("lan0"), "192.168.50.2", "false", "true"),
            (adapter_id("tun0"), "10.8.0.2", "false", "true"),
            (adapter_id(WG), "10.9.0.2", "false", "true")]
    # No tunnel address: no "default" entry; loopback and link-local are left out.
    assert listing(lan, "") == base

    cases = [
        ("10.8.0.2", 1, "10.8.0.1"),        # OpenVPN's half routes
        ("192.168.50.2", 0, "192.168.50.1"),  # the default route
        ("10.9.0.2", 2, "0.0.0.0"),          # a half route without next hop: on-link
    ]
    for tunnel, position, gateway in cases:
        expected = list(base)
        expected.insert(position + 1, ("default", gateway, "true", "true"))
        assert listing(lan, tunnel) == expected, tunnel

    # A default route through the link with a forced next hop (the route control's, on a
    # point-to-point link) does not move the tunnel's gateway away from its half routes.
    lan.ip("route", "add", "default", "via", "192.0.2.99", "dev", "tun0", "metric", "800", "onlink")
    assert ("default", "10.8.0.1", "true", "true") in listing(lan, "10.8.0.2")

    # A default route through the link beats its half routes, whatever their metric.
    lan.ip("route", "add", "default", "via", "10.8.0.254", "dev", "tun0", "metric", "900")
    assert ("default", "10.8.0.254", "true", "true") in listing(lan, "10.8.0.2")


class Watch:
    def __init__(self, ns, interval_ms=INTERVAL_MS):
        self.process = subprocess.Popen(ns.exec_args(PROBE, "--watch", interval_ms), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.output = LineReader(self.process.stdout)

    def send(self, line):
        mark = len(self.output.snapshot())
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        self.output.wait_for(lambda l: l == "DONE " + line, 10, mark)

    def signals(self):
        return [l for l in self.output.snapshot() if l.startswith("SIGNAL ")]

    def logs(self, text):
        return [l for l in self.output.snapshot() if l == "LOG " + text]

    def wait_signals(self, count, timeout=10):
        deadline = time.monotonic() + bound(timeout)
        while len(self.signals()) < count:
            assert time.monotonic() < deadline, "\n".join(self.output.snapshot()[-30:])
            time.sleep(0.02)
        time.sleep(QUIET)  # and nothing after them
        return self.signals()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=bound(10))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@pytest.fixture
def watch(lan):
    w = Watch(lan)
    yield w
    w.close()
    assert w.process.returncode == 0


def test_without_tunnel_address_nothing_is_reported(lan, watch):
    time.sleep(QUIET)
    add_veth(lan, "wifi0", "172.20.0.2/24")
    lan.ip("route", "replace", "0.0.0.0/1", "via", "10.8.0.9", "dev", "tun0")
    time.sleep(QUIET)
    assert watch.signals() == []
    assert not any("NetworkAnalyzer" in l for l in watch.output.snapshot())


def test_address_change_then_gateway_change_on_real_links(lan, watch):
    watch.send("vpn 10.8.0.2")
    time.sleep(QUIET)  # primed: the tunnel address has been seen
    assert watch.signals() == []
    assert watch.logs("NetworkAnalyzer: Online status: true")

    add_veth(lan, "wifi0", "172.20.0.2/24")  # a new network appears
    assert watch.wait_signals(1) == ["SIGNAL true false"]
    assert len(watch.logs("NetworkAnalyzer: Network changed")) == 1

    add_veth(lan, "ll0", "169.254.9.9/16")  # link-local: does not count
    lan.ip("addr", "add", "127.0.0.2/8", "dev", "lo")
    time.sleep(QUIET)
    assert len(watch.signals()) == 1

    lan.ip("route", "replace", "0.0.0.0/1", "via", "10.8.0.9", "dev", "tun0")
    assert watch.wait_signals(2)[1] == "SIGNAL true true"
    assert watch.logs("NetworkAnalyzer: Default network route changed")

    lan.ip("link", "del", "wifi0")  # the watch has stopped itself
    time.sleep(QUIET)
    assert len(watch.signals()) == 2


def test_reset_stops_the_watch(lan, watch):
    watch.send("vpn 10.8.0.2")
    time.sleep(QUIET)
    watch.send("reset")
    add_veth(lan, "wifi0", "172.20.0.2/24")
    time.sleep(QUIET)
    assert watch.signals() == []


def batch(ns, commands):
    """The commands in one run of ip: done well within the watch's interval."""
    done = subprocess.run([IP, "-n", ns.name, "-batch", "-"], input="".join(c + "\n" for c in commands),
                          capture_output=True, text=True, timeout=bound(10))
    assert done.returncode == 0, done.stderr


# A second network that comes up after the changes of a case: the first look that sees its address
# has seen all of them, and reports it ("SIGNAL true false") after any route change of that look.
MARKER = ["link add vxm0 type veth peer name vxm1", "addr add 172.21.0.2/24 dev vxm0", "link set vxm1 up",
          "link set vxm0 up"]


# Tunnels that cover the default route with one of their own, of a lower metric than the LAN's
# (as WireGuard's may), from before the watch starts.
OWN_DEFAULT = ["route del default", "route add default via 192.168.50.1 metric 100",
               "route add default dev tun0 metric 5"]


@pytest.mark.parametrize("before,changes,route_changed", [
    # As a network set-up does it after a drop or with a new lease: the kernel took the link's
    # routes with the link or its last address, and the default route is added again.
    ([], ["link set lan0 down", "link set lan0 up", "route add default via 192.168.50.1"], True),
    ([], ["addr del 192.168.50.2/24 dev lan0", "addr add 192.168.50.3/24 dev lan0",
          "route add default via 192.168.50.1"], True),
    ([], ["route del default", "route add default via 192.168.50.1"], True),
    ([], ["route replace default via 192.168.50.254"], True),
    (OWN_DEFAULT, ["link set lan0 down", "link set lan0 up", "route add default via 192.168.50.1 metric 100"],
     True),
    # Nothing the tunnel's server was reached through went away.
    ([], ["link set lan0p down", "link set lan0p up"], False),  # the carrier only: the routes stay
    ([], ["link add vxw0 type veth peer name vxw1", "addr add 172.20.0.2/24 dev vxw0", "link set vxw1 up",
          "link set vxw0 up", "route add default via 172.20.0.1 metric 500", "link del vxw0"], False),
    ([], ["route add default via 10.8.0.1 dev tun0 metric 5", "route del default via 10.8.0.1 dev tun0 metric 5"],
     False),
], ids=["link down and up", "new address", "default route deleted and added", "default route moved",
        "link down and up under the tunnel's own default route", "carrier lost", "second network's default route",
        "tunnel's own default route"])
def test_a_default_route_in_use_that_went_away_between_two_looks_and_came_back_is_a_route_change(
        lan, before, changes, route_changed):
    if before:
        batch(lan, before)
    watch = Watch(lan, interval_ms=500)
    try:
        watch.send("vpn 10.8.0.2")
        watch.output.wait_for(lambda l: l.startswith("LOG NetworkAnalyzer: current: "), 10)  # primed
        assert watch.signals() == []
        if route_changed:
            batch(lan, changes)
            first = watch.output.wait_for(lambda l: l == "SIGNAL true true", 10)
            assert watch.logs("NetworkAnalyzer: Default network route changed")
            # The tunnel's own route did not move: the watch goes on, and sees the next drop.
            batch(lan, ["route del default dev lan0", "route add default via 192.168.50.1"])
            watch.output.wait_for(lambda l: l == "SIGNAL true true", 10, first + 1)
        else:
            batch(lan, changes + MARKER)
            watch.output.wait_for(lambda l: l == "SIGNAL true false", 10)
            assert watch.signals() == ["SIGNAL true false"]
    finally:
        watch.close()
    assert watch.process.returncode == 0
