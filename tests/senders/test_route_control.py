"""The default route control: the requests it sends for the tunnel's states and what it reports,
against the pipe double; the tunnel's device is a real link of this machine or none."""

import pytest

from senders_testing import SendersDriver, client_env
from vaxo_netns import Namespace

TUNNEL = "vxtun0"


@pytest.fixture
def tunnel():
    """A namespace with a tun device, as OpenVPN opens one."""
    ns = Namespace("route")
    try:
        ns.add_tuntap(TUNNEL, "tun", "10.8.0.2/24")
        yield ns
    finally:
        ns.close()


@pytest.fixture
def driver(workspace, tunnel):
    with SendersDriver(workspace, client_env(workspace), prefix=tunnel.exec_args()) as d:
        yield d
        assert d.close() == 0


def finished(driver, start=0):
    return [t.split(" ", 1)[1] for t in driver.signals(start) if t.startswith("routeProcessFinished ")]


@pytest.mark.parametrize("device,code,requests,reported", [
    (TUNNEL, 0, ["route add 10.0.0.1 {index}"], ["true"]),
    (TUNNEL, 1, ["route add 10.0.0.1 {index}"], ["false"]),
    # No such adapter: nothing to route through, the caller may go on at once.
    ("no-such-link", None, [], ["true"]),
])
def test_connected_asks_for_the_route(session, driver, tunnel, device, code, requests, reported):
    session.run("route", "gateway 10.0.0.1", f"device {device}", "state connected")
    expected = [r.format(index=tunnel.links()[TUNNEL]) for r in requests]
    assert session.requests() == expected
    if code is not None:
        session.finish("route", code)
    assert finished(driver) == reported
    index = tunnel.links()[TUNNEL] if device == TUNNEL else -1
    assert any(line.startswith("Route: route gateway: 10.0.0.1, device name: ")
               and line.endswith(f", device index: {index}") for line in driver.logs())


def test_stopped_asks_for_removal_and_follows_nothing(session, driver):
    session.run("route", "gateway 10.0.0.1", "device no-such-link", "state stopped", "state disconnecting")
    # Removal goes out whatever the index; its reply is not followed.
    assert session.requests() == ["route delete 10.0.0.1 -1"]
    session.finish("route", 0)
    assert finished(driver) == []


def test_a_second_request_replaces_the_first(session, driver, tunnel):
    session.run("route", "gateway 10.0.0.1", f"device {TUNNEL}", "state connected", "state connected")
    index = tunnel.links()[TUNNEL]
    assert session.requests() == [f"route add 10.0.0.1 {index}"] * 2
    session.finish("route", 0)
    # The first one is gone: one reply gives one report, not two.
    assert finished(driver) == ["true"]


def test_stopped_after_the_tunnel_link_went_removes_the_route_it_asked_for(session, driver, tunnel):
    index = tunnel.links()[TUNNEL]
    session.run("route", "gateway 10.0.0.1", f"device {TUNNEL}", "state connected")
    session.finish("route", 0)
    # A tun or WireGuard link lives as long as its tunnel program: it is gone before the stop.
    tunnel.ip("link", "del", TUNNEL)
    session.run("state disconnecting", "state stopped")
    assert session.requests() == [f"route add 10.0.0.1 {index}", f"route delete 10.0.0.1 {index}"]
    # Asked for once: the next stop without a new route sends the index as it is.
    session.run("state stopped")
    assert session.requests()[2:] == ["route delete 10.0.0.1 -1"]
