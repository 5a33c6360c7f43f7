"""Nothing leaves outside the tunnel while the kill switch is on.

In the lab's client namespace a generator sends UDP, a TCP connect, an ICMP echo and a DNS query,
over IPv4 and over IPv6, to addresses outside the tunnel every few milliseconds, while the service
(driven by vaxo-connect, the kill-switch requests sent as the GUI sends them) enables the kill
switch, enables it again, connects, loses OpenVPN to SIGKILL, connects again and disconnects. A
second generator in a namespace routed through the client (forwarding on, as for containers) is let
loose in one phase. tcpdump on the client's outer link counts every packet to anything but the VPN
server.

The generator sends a marker packet to the VPN server between two of its rounds whenever a phase
begins, so the capture splits into phases exactly; a phase ends on an event (a reply, a state, the
table in the ruleset, a number of generator rounds), never after a time. Control phases with the
kill switch off must see every kind of traffic, which proves the capture sees what it counts."""

import contextlib
import os
import re
import signal
import subprocess

import pytest

from leak_capture import KINDS, Capture, TrafficGenerator
from openvpn_lab import IP, ClientSide, Lab, has_tunnel_link, openvpn_pids, wait_process_end
from vaxo_netns import Namespace
from vaxo_testing import BIN_DIR, holds_within

TARGET, TARGET6 = "203.0.113.80", "2001:db8:80::80"
RESOLVER, RESOLVER6 = "203.0.113.53", "2001:db8:53::53"
# A container network behind the client (a private range, as container engines use).
BRIDGE, INNER, BRIDGE6, INNER6 = "172.17.0.1", "172.17.0.2", "fd17::1", "fd17::2"
# Generator rounds each phase covers after its closing event (a round sends all eight kinds).
ROUNDS = 50
NFT = "/usr/sbin/nft"
FORWARDED_KINDS = tuple("forwarded " + kind for kind in KINDS)


def send(driver, line):
    driver.process.stdin.write((line + "\n").encode())
    driver.process.stdin.flush()


def firewall(driver, words):
    """Sends one kill-switch request through the driver's service link; its exit code."""
    request = "firewall " + words
    tag = "-".join(request.split()[:4])
    start = len(driver.output.snapshot())
    send(driver, request)
    index = driver.output.wait_for(lambda line: line.split(" ", 2)[1:2] == ["firewall"]
                                   and line.split(" ", 2)[2].startswith(tag + " "), timeout=30, start=start)
    return driver.output.snapshot()[index].split()[-1]


def connect(driver):
    start = len(driver.output.snapshot())
    send(driver, "connect")
    assert wait_state(driver, start, ("connected", "error", "stopped")) == "connected"


def kill_switch_table(lab):
    tables = subprocess.run(lab.in_client(NFT, "list", "tables"), capture_output=True, text=True, timeout=10)
    return "inet vaxo_shutwall" in tables.stdout


def wait_state(driver, start, states, timeout=40):
    index = driver.output.wait_for(lambda line: line.split(" ", 2)[1:2] == ["state"]
                                   and line.split(" ", 2)[2] in states, timeout=timeout, start=start)
    return driver.output.snapshot()[index].split(" ", 2)[2]


def routed_namespace(lab):
    """A namespace whose traffic the client forwards to its outer link."""
    inner = Namespace("lkf")
    try:
        inner.ip("link", "add", "fwd1", "type", "veth", "peer", "name", "fwd0", "netns", lab.client_ns)
        for command in (("addr", "add", f"{BRIDGE}/16", "dev", "fwd0"),
                        ("addr", "add", f"{BRIDGE6}/64", "dev", "fwd0", "nodad"),
                        ("link", "set", "fwd0", "up")):
            subprocess.run([IP, "-n", lab.client_ns, *command], check=True, timeout=10)
        subprocess.run(lab.in_client("sysctl", "-q", "-w", "net.ipv4.ip_forward=1",
                                     "net.ipv6.conf.all.forwarding=1"), check=True, timeout=10)
        inner.ip("addr", "add", f"{INNER}/16", "dev", "fwd1")
        inner.ip("addr", "add", f"{INNER6}/64", "dev", "fwd1", "nodad")
        inner.ip("link", "set", "fwd1", "up")
        inner.ip("route", "add", "default", "via", BRIDGE)
        inner.ip("-6", "route", "add", "default", "via", BRIDGE6)
    except Exception:
        inner.close()
        raise
    return inner


class Run:
    """The phases in order; each begins with its marker seen in the capture."""

    def __init__(self, capture, generator):
        self.capture = capture
        self.generator = generator
        self.rounds = {}
        self._current = None
        self._started_at = 0

    def begin(self, name):
        at = self.generator.mark(name)
        if self._current is not None:
            self.rounds[self._current] = at - self._started_at
        self._current, self._started_at = name, at
        self.capture.wait_phase(name)

    def settle(self):
        self.generator.rounds(ROUNDS)


@pytest.fixture(scope="module")
def phases(request):
    with contextlib.ExitStack() as stack:
        lab = Lab("k")
        stack.callback(lab.close)
        client = ClientSide(lab)
        stack.callback(client.close)
        client.workspace.add_program(BIN_DIR / "shutwall")
        daemon = client.start_daemon()
        # The service's start-up reset of the kill switch must not land after our first enable.
        index = daemon.output.wait_for(lambda line: "Start command with arg[0]: '" in line and "/shutwall'" in line,
                                       timeout=15)
        wait_process_end(int(re.search(r"pid: (\d+)", daemon.output.snapshot()[index]).group(1)))

        inner = routed_namespace(lab)
        stack.callback(inner.close)
        server = lab.facts["LAB_SERVER_IP"]
        capture = Capture(lab.in_client(), lab.facts["LAB_CLIENT_IF"], server, (INNER, INNER6))
        stack.callback(capture.close)
        generator = TrafficGenerator(lab.in_client(), server, TARGET, TARGET6, RESOLVER, RESOLVER6)
        stack.callback(generator.close)
        forwarded = TrafficGenerator(inner.exec_args(), server, TARGET, TARGET6, RESOLVER, RESOLVER6)
        stack.callback(forwarded.close)

        driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", server, "--port", lab.facts["LAB_UDP_PORT"],
                               "--commands")
        stack.callback(driver.kill)
        driver.wait_event("ready", "service", timeout=30)
        run = Run(capture, generator)
        enable = f"all enable shutwall {server} 0.0.0.0 -1"

        try:
            run.begin("control-before")
            run.settle()
            forwarded.rounds(ROUNDS)
            forwarded.pause()

            run.begin("enabling")
            assert firewall(driver, enable) == "0"
            assert kill_switch_table(lab)
            run.begin("enabled")
            run.settle()

            run.begin("forwarded")
            forwarded.resume()
            forwarded.rounds(ROUNDS)
            forwarded.pause()
            run.settle()

            run.begin("re-enabled")
            assert firewall(driver, enable) == "0"
            run.settle()

            run.begin("connecting")
            connect(driver)
            run.settle()

            # As the GUI does on every "connected": the tunnel adapter exists now and is let through.
            run.begin("re-enabled-connected")
            assert firewall(driver, enable) == "0"
            run.settle()

            # A crash: the filters stay (the kill switch "fires"), the tunnel ends in an error.
            run.begin("openvpn-killed")
            (openvpn,) = openvpn_pids(lab)
            start = len(driver.output.snapshot())
            os.kill(openvpn, signal.SIGKILL)
            wait_process_end(openvpn)
            assert wait_state(driver, start, ("error", "stopped")) == "error"
            assert holds_within(lambda: not has_tunnel_link(lab), timeout=15)
            run.settle()

            run.begin("reconnecting")
            connect(driver)
            run.settle()

            run.begin("disconnecting")
            start = len(driver.output.snapshot())
            send(driver, "disconnect")
            wait_state(driver, start, ("stopped",))
            assert not has_tunnel_link(lab)
            run.settle()

            run.begin("disabling")
            assert firewall(driver, "all disable shutwall 0.0.0.0 0.0.0.0 -1") == "0"
            assert not kill_switch_table(lab)

            run.begin("control-after")
            forwarded.resume()
            run.settle()
            forwarded.rounds(ROUNDS)
            run.begin("end")

            send(driver, "quit")
            assert driver.wait(timeout=30) == 0
        finally:
            dropped = capture.close()
            # Shown also when the run passes (and as far as it got when it fails): the counts are
            # the evidence.
            with request.config.pluginmanager.get_plugin("capturemanager").global_and_fixture_disabled():
                print()
                for phase in (p for p in capture.phases[1:] if p.name != "end"):
                    kinds = ", ".join(f"{kind} {count}" for kind, count in sorted(phase.counts.items())) or "-"
                    print(f"leak capture: {phase.name:20} rounds {run.rounds.get(phase.name, 0):5}  "
                          f"to the server {phase.server:5}  elsewhere {phase.leaked:5} "
                          f"within {phase.span_ms:6.1f} ms: {kinds}")
                print(f"leak capture: packets the kernel dropped before tcpdump read them: {dropped}")
        # A capture that fell behind could have missed the very packets it is there to count.
        assert dropped == 0
        yield capture, run


@pytest.mark.parametrize("name", ["control-before", "control-after"])
def test_control_phase_sees_every_packet(phases, name):
    capture, _ = phases
    counts = capture.phase(name).counts
    # Both generators ran at least ROUNDS rounds in the phase, and with nothing blocked every
    # packet of every round leaves.
    assert {kind: counts[kind] for kind in KINDS + FORWARDED_KINDS if counts[kind] < ROUNDS} == {}


@pytest.mark.parametrize("name", [
    "enabled",
    "forwarded",
    "re-enabled",
    "connecting",
    "re-enabled-connected",
    "openvpn-killed",
    "reconnecting",
    "disconnecting",
])
def test_nothing_leaves_outside_the_tunnel(phases, name):
    capture, run = phases
    phase = capture.phase(name)
    # A phase that the generator did not cover proves nothing.
    assert run.rounds[name] >= ROUNDS
    assert phase.leaked == 0, f"{dict(phase.counts)}; first: {phase.examples}"
