"""Traffic the client routes for a host behind it (a container, a virtual machine) is held to the
kill switch's rules too: it passes where the client could accept it from that host and send it on
itself."""

import pytest

from shutwall_lab import (CLIENT_MATRIX, ENABLE, INTERNET, INTERNET6, LAN_HOST, ROUTED_HOST, ROUTED_HOST6,
                          SERVER_MATRIX, TUNNEL_MATRIX, TUNNEL_PEER, TUNNEL_PEER6, VPN_SERVER, Lab, inbound,
                          mismatches, outbound, run_matrix)


@pytest.fixture(scope="module")
def lab():
    lab = Lab("f")
    try:
        lab.add_routed_host()
    except Exception:
        lab.close()
        raise
    yield lab
    lab.close()


# (name, probe, passes with the kill switch on); every row passes with it off.
FROM_ROUTED_HOST = [
    ("internet TCP", outbound("tcp", INTERNET), False),
    ("internet UDP", outbound("udp", INTERNET), False),
    ("internet TCP IPv6", outbound("tcp", INTERNET6), False),
    ("internet UDP IPv6", outbound("udp", INTERNET6), False),
    ("VPN server TCP", outbound("tcp", VPN_SERVER), True),
    ("VPN server UDP", outbound("udp", VPN_SERVER), True),
    ("LAN host TCP", outbound("tcp", LAN_HOST), True),
    ("LAN host UDP", outbound("udp", LAN_HOST), True),
    ("tunnel UDP", outbound("udp", TUNNEL_PEER), True),
    # No LAN range is IPv6, so an IPv6 host behind the client is as far away as the internet.
    ("tunnel UDP IPv6", outbound("udp", TUNNEL_PEER6), False),
]
TOWARDS_ROUTED_HOST = [
    ("from internet TCP", inbound("tcp", INTERNET, ROUTED_HOST), False),
    ("from internet UDP", inbound("udp", INTERNET, ROUTED_HOST), False),
    ("from internet TCP IPv6", inbound("tcp", INTERNET6, ROUTED_HOST6), False),
    ("from VPN server TCP", inbound("tcp", VPN_SERVER, ROUTED_HOST), False),
    ("from LAN host TCP", inbound("tcp", LAN_HOST, ROUTED_HOST), True),
    ("from LAN host UDP", inbound("udp", LAN_HOST, ROUTED_HOST), True),
]
ROWS = FROM_ROUTED_HOST + TOWARDS_ROUTED_HOST


def results(lab):
    """{name: result}; probes from the routed host and towards it run at once."""
    def attempts(rows):
        return [dict(attempt, timeout=3.0 if allowed else 1.0) for _, attempt, allowed in rows]

    outward = lab.probe(lab.routed, attempts(FROM_ROUTED_HOST))
    inward = lab.probe(lab.server, attempts(TOWARDS_ROUTED_HOST))
    return {name: result for (name, _, _), result in zip(ROWS, outward + inward)}


def test_routed_traffic_passes_only_where_the_kill_switch_permits_it(clean):
    lab = clean
    assert results(lab) == {name: "ok" for name, _, _ in ROWS}

    result = lab.shutwall(*ENABLE)
    assert result.returncode == 0, result.stdout + result.stderr
    # A dropped packet of someone else's draws no error: it is just never answered.
    assert results(lab) == {name: "ok" if allowed else "timeout" for name, _, allowed in ROWS}

    removal = lab.shutwall()
    assert removal.returncode == 0, removal.stdout + removal.stderr
    assert results(lab) == {name: "ok" for name, _, _ in ROWS}


def test_the_client_itself_is_judged_as_before_with_forwarding_on(clean):
    lab = clean
    rows = CLIENT_MATRIX + TUNNEL_MATRIX
    assert lab.shutwall(*ENABLE).returncode == 0
    assert mismatches(run_matrix(lab, rows, SERVER_MATRIX), rows + SERVER_MATRIX, enabled=True) == {}
