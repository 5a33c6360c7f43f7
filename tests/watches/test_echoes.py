"""ICMP echoes of the GUI's ping classes in the lab: the data centres' echoes answer after set
delays or never, the server namespace reports unknown networks, and the client namespace opens
unprivileged ICMP sockets (or, closed, leaves a raw socket to root and nothing to other users).
Every result must come through the event loop."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tunnel"))

from openvpn_lab import Lab  # noqa: E402
from vaxo_testing import TEST_BIN_DIR  # noqa: E402

PROBE = TEST_BIN_DIR / "watch-probe"
FAST, SLOW, SILENT = "192.0.2.20", "192.0.2.40", "192.0.2.44"
# Not routed by the server namespace: its kernel answers "network unreachable".
NO_NETWORK = "203.0.113.99"
# Refused by the client namespace's own routing table at once.
NO_ROUTE = "198.51.100.7"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


@pytest.fixture(scope="module")
def lab():
    lab = Lab("e")
    delays = Path(lab.facts["LAB_PING_DELAYS"])
    delays.write_text(json.dumps({"default": 25, "addresses": {FAST: 20, SLOW: 40, SILENT: None}}))
    subprocess.run(lab.in_client("ip", "route", "add", "unreachable", "198.51.100.0/24"), check=True)
    yield lab
    lab.close()


def ping_range(lab, value=None):
    """The client namespace's ping_group_range; set to `value` when given."""
    if value is not None:
        subprocess.run(lab.in_client("sysctl", "-qw", f"net.ipv4.ping_group_range={value}"), check=True)
    return subprocess.run(lab.in_client("sysctl", "-n", "net.ipv4.ping_group_range"), check=True,
                          capture_output=True, text=True).stdout.split()


@pytest.fixture
def closed_range(lab):
    """No unprivileged ICMP sockets in the client namespace while the test runs."""
    before = " ".join(ping_range(lab))
    ping_range(lab, "1 0")
    yield
    ping_range(lab, before)


def probe(lab, *args, user=()):
    completed = subprocess.run(lab.in_client(*user, PROBE, *args), capture_output=True, text=True, timeout=30)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout.splitlines(), completed.stderr.splitlines()


def replies_in_sent_order(lab, offset):
    """The addresses whose echoes the lab answered since `offset` of its record, in the order it sent
    the replies (each received then held for its delay), and whether two of them left so close
    together that the client may take them in either order."""
    record = Path(lab.facts["LAB_PING_RECORD"]).read_bytes()[offset:].decode().splitlines()
    sent = sorted((entry["time"] + entry["delay"] / 1000.0, entry["address"])
                  for entry in map(json.loads, record) if entry["delay"] is not None)
    close = any(b[0] - a[0] < 0.005 for a, b in zip(sent, sent[1:]))
    return [address for _, address in sent], close


def test_the_server_ping_test_orders_by_time_and_reports_all_at_once(lab):
    offset = Path(lab.facts["LAB_PING_RECORD"]).stat().st_size
    out, log = probe(lab, "networktest", SILENT, SLOW, FAST, user=NOBODY)
    hops = [line.split() for line in out if line.startswith("countOfHops")]
    assert [hop[1] for hop in hops] == [FAST, SLOW, SILENT]
    assert int(hops[0][2]) >= 20 and int(hops[1][2]) >= 40
    # The unreachable value cut to sixteen bits, as the signal carries it.
    assert hops[2][2] == str(999999 % 65536)
    [last] = [line.split() for line in out if line.startswith("lastPingFinished")]
    # In the order the answers came, the silent one last. The probe asks SILENT, SLOW, FAST in
    # turn; on a busy machine its asks can lie further apart than the two delays, so the order the
    # answers came is the order the lab sent them.
    texts = last[1].split(",")
    answered, close = replies_in_sent_order(lab, offset)
    assert sorted(answered) == sorted([FAST, SLOW])
    got = [text.split(":")[0] for text in texts]
    assert got[2] == SILENT
    assert got[:2] == answered or close
    assert texts[2] == f"{SILENT}:999999"
    assert "anyPingValid true" in out
    assert all(line.endswith("outside") for line in out if not line.startswith("anyPingValid"))
    assert log.count(f"NetworkTest: Ping finished with error. IP: {SILENT}") == 1
    assert [line for line in log if line.startswith("NetworkTest: Ping for IP: ")] == [
        f"NetworkTest: Ping for IP: {FAST} - {hops[0][2]}ms", f"NetworkTest: Ping for IP: {SLOW} - {hops[1][2]}ms",
        f"NetworkTest: Ping for IP: {SILENT} - 999999ms"]


def test_a_batch_without_answers_or_addresses(lab):
    out, _ = probe(lab, "networktest", SILENT, NO_NETWORK)
    assert out[-1] == "anyPingValid false"
    out, log = probe(lab, "networktest")
    assert out == ["quiet"] and not [line for line in log if "Ping" in line]


@pytest.mark.parametrize("socket_kind", ["datagram socket of a user", "raw socket of root"])
@pytest.mark.parametrize("address,answered,logged", [
    (FAST, True, None),
    (SILENT, False, None),
    (NO_NETWORK, False, "Pinger: IcmpCallbackData, reply status 11002"),
    (NO_ROUTE, False, "PingerIcmpSendEcho2: error "),
])
def test_one_echo_reports_once_through_the_event_loop(lab, request, socket_kind, address, answered, logged):
    user = NOBODY
    if socket_kind == "raw socket of root":
        request.getfixturevalue("closed_range")
        user = ()
    out, log = probe(lab, "echo", address, 1000, user=user)
    assert len(out) == 1, out
    _, success, rtt, where = out[0].split()
    assert where == "outside"
    assert success == ("true" if answered else "false")
    assert (int(rtt) >= 20) if answered else (rtt == "0")
    if logged:
        assert [line for line in log if line.startswith(logged)], log


def test_without_any_icmp_socket_one_error_and_one_failure(lab, closed_range):
    out, log = probe(lab, "echo", FAST, 1000, user=NOBODY)
    assert out == ["finished false 0 outside"]
    assert log == ["PingerUnable to open ICPM handle, last error: 13"]
    out, log = probe(lab, "networktest", FAST, user=NOBODY)
    assert out[0] == f"countOfHops {FAST} {999999 % 65536} outside"
    assert out[1] == f"lastPingFinished {FAST}:999999 outside"
    assert log.count("PingerUnable to open ICPM handle, last error: 13") == 1


def test_the_watch_sends_at_most_one_echo_per_echo_timeout(lab):
    # An address that fails at once, asked again on every failure.
    out, log = probe(lab, "ping", NO_ROUTE, 200, 4, user=NOBODY)
    times = [int(line.split()[2]) for line in out]
    assert [line.split()[1] for line in out] == ["false"] * 4
    assert all(line.endswith("outside") for line in out)
    # Measured where the results arrive, a little after each send.
    assert all(later - earlier >= 180 for earlier, later in zip(times, times[1:])), times
    assert log.count(f"Ping: Ping request for {NO_ROUTE}, count 5, timeout (sec) 200") == 4
