"""The route command over the real routing table of a namespace of the test's own."""
import configparser
import json
import os
import subprocess

import pytest

from conftest import EXIT_WRONG_ARGUMENTS, run_tool
from vaxo_netns import Namespace

ROUTE_INI = "var/lib/VAXO/route/route.ini"


@pytest.fixture
def lan(netns):
    ns = netns()
    # Both ends stay in the namespace; only d0 carries an address.
    ns.sh("ip", "link", "add", "d0", "type", "veth", "peer", "name", "d1")
    ns.sh("ip", "addr", "add", "10.77.0.1/24", "dev", "d0")
    ns.sh("ip", "link", "set", "d1", "up")
    ns.sh("ip", "link", "set", "d0", "up")
    return ns


def default_routes(ns):
    return json.loads(subprocess.run(["ip", "-n", ns.name, "-j", "route", "show", "default"], check=True,
                                     capture_output=True, text=True, timeout=30).stdout)


def saved(system_root):
    path = system_root / ROUTE_INI
    if not path.exists():
        return None
    parser = configparser.ConfigParser()
    parser.read(path)
    return dict(parser["General"])


def route(folder, system_root, ns, *args):
    return run_tool(folder, system_root, "route", *args, namespace=ns)


def test_add_replace_and_delete(folder, system_root, lan):
    index = lan.index("d0")
    first = route(folder, system_root, lan, "add", "10.77.0.2", str(index))
    assert first.returncode == 0, first.stderr
    assert f"Route: Execute process: route, args: ADD 0.0.0.0 MASK 0.0.0.0 10.77.0.2 IF {index} METRIC 999" \
        in first.stderr
    assert "Route: Output : '', status: true" in first.stderr
    assert [(r["gateway"], r["dev"], r["metric"]) for r in default_routes(lan)] == [("10.77.0.2", "d0", 999)]
    assert saved(system_root) == {"routegateway": "10.77.0.2", "interfaceindex": str(index)}

    second = route(folder, system_root, lan, "add", "10.77.0.3", str(index))
    assert second.returncode == 0, second.stderr
    assert "Route: Found old settings" in second.stderr
    assert f"args: DELETE 0.0.0.0 MASK 0.0.0.0 10.77.0.2 IF {index} METRIC 999" in second.stderr
    assert [(r["gateway"], r["metric"]) for r in default_routes(lan)] == [("10.77.0.3", 999)]
    assert saved(system_root)["routegateway"] == "10.77.0.3"

    removed = route(folder, system_root, lan, "delete", "10.77.0.3", str(index))
    assert removed.returncode == 0, removed.stderr
    assert default_routes(lan) == []
    assert not (system_root / ROUTE_INI).exists()


def test_delete_without_state_runs_with_the_given_values(folder, system_root, lan):
    lan.sh("ip", "route", "add", "default", "via", "10.77.0.5", "dev", "d0", "metric", "999")
    result = route(folder, system_root, lan, "delete", "10.77.0.5", str(lan.index("d0")))
    assert result.returncode == 0, result.stderr
    assert default_routes(lan) == []
    # A route that is not there: the kernel says so, the delete still finished.
    again = route(folder, system_root, lan, "delete", "10.77.0.5", str(lan.index("d0")))
    assert again.returncode == 0
    assert "status: true" in again.stderr


def test_delete_leaves_other_default_routes_alone(folder, system_root, lan):
    lan.sh("ip", "route", "add", "default", "via", "10.77.0.9", "dev", "d0", "metric", "100")
    route(folder, system_root, lan, "add", "10.77.0.2", str(lan.index("d0")))
    route(folder, system_root, lan, "delete", "10.77.0.2", str(lan.index("d0")))
    assert [(r["gateway"], r["metric"]) for r in default_routes(lan)] == [("10.77.0.9", 100)]


def test_a_default_route_of_others_with_our_metric_stays_beside_ours(folder, system_root, lan):
    lan.sh("ip", "route", "add", "default", "via", "10.77.0.9", "dev", "d0", "metric", "999")
    index = str(lan.index("d0"))
    for gateway in ("10.77.0.2", "10.77.0.3"):
        added = route(folder, system_root, lan, "add", gateway, index)
        assert added.returncode == 0, added.stderr
        assert sorted((r["gateway"], r["metric"]) for r in default_routes(lan)) == [(gateway, 999), ("10.77.0.9", 999)]
        assert saved(system_root)["routegateway"] == gateway
    removed = route(folder, system_root, lan, "delete", "10.77.0.3", index)
    assert removed.returncode == 0, removed.stderr
    assert [(r["gateway"], r["metric"]) for r in default_routes(lan)] == [("10.77.0.9", 999)]
    assert saved(system_root) is None


def test_a_failed_delete_keeps_what_describes_our_route(folder, system_root, lan):
    index = str(lan.index("d0"))
    assert route(folder, system_root, lan, "add", "10.77.0.2", index).returncode == 0
    # The delete names a route that is not there: ours stays, and so does the file that says so.
    missed = route(folder, system_root, lan, "delete", "10.77.0.4", index)
    assert missed.returncode == 0, missed.stderr
    assert "Route: Output : 'No such route', status: true" in missed.stderr
    assert saved(system_root) == {"routegateway": "10.77.0.2", "interfaceindex": index}
    # So the next add takes it away before adding its own.
    added = route(folder, system_root, lan, "add", "10.77.0.3", index)
    assert added.returncode == 0, added.stderr
    assert "Route: Found old settings" in added.stderr
    assert [(r["gateway"], r["metric"]) for r in default_routes(lan)] == [("10.77.0.3", 999)]


def test_a_route_gone_with_its_link_is_forgotten_by_the_delete(folder, system_root, lan):
    index = str(lan.index("d0"))
    assert route(folder, system_root, lan, "add", "10.77.0.2", index).returncode == 0
    # As when the tunnel's link goes before the delete arrives: the kernel took the route along.
    lan.sh("ip", "link", "del", "d0")
    removed = route(folder, system_root, lan, "delete", "10.77.0.2", index)
    assert removed.returncode == 0, removed.stderr
    assert "Output : ''" not in removed.stderr
    assert saved(system_root) is None


def test_refused_route_exits_1_and_saves_nothing(folder, system_root, lan):
    assert route(folder, system_root, lan, "add", "10.77.0.2", str(lan.index("d0"))).returncode == 0
    # No such interface: the kernel refuses; the earlier route was already taken away.
    result = route(folder, system_root, lan, "add", "10.77.0.3", "9999")
    assert result.returncode == 1
    assert "Route: Found old settings" in result.stderr
    assert "status: true" in result.stderr and "Output : ''" not in result.stderr.split("ADD")[-1]
    assert default_routes(lan) == []
    assert not (system_root / ROUTE_INI).exists()
    # An unreachable gateway is refused as well.
    assert route(folder, system_root, lan, "add", "10.99.0.1", str(lan.index("d0"))).returncode == 1
    assert not (system_root / ROUTE_INI).exists()


def test_index_with_letters_counts_as_zero(folder, system_root, lan):
    result = route(folder, system_root, lan, "add", "10.77.0.2", "abc")
    assert result.returncode == 0, result.stderr
    assert "IF 0 METRIC 999" in result.stderr
    assert [(r["gateway"], r["dev"]) for r in default_routes(lan)] == [("10.77.0.2", "d0")]
    assert saved(system_root)["interfaceindex"] == "0"


@pytest.mark.parametrize("args,message", [
    ([], "Wrong arg count for 'route' command!"),
    (["add"], "Wrong arg count for 'route' command!"),
    (["add", "10.77.0.2"], "Wrong arg count for 'route' command!"),
    (["add", "fe80::1", "2"], "Wrong args for 'route' command!"),
    (["add", "gateway.example", "2"], "Wrong args for 'route' command!"),
    (["add", "10.77.0.2", "-1"], "Wrong args for 'route' command!"),
    (["add", "10.77", "2"], "Wrong args for 'route' command!"),
    (["delete", "10.77.0.2;reboot", "2"], "Wrong args for 'route' command!"),
])
def test_wrong_arguments(folder, system_root, lan, args, message):
    result = route(folder, system_root, lan, *args)
    assert result.returncode == EXIT_WRONG_ARGUMENTS
    assert message in result.stderr
    assert "Execute process" not in result.stderr
    assert default_routes(lan) == []


# The gateway the route control sends is the one in use before the tunnel: it never lies on the
# tunnel's own network.
OUTER_GATEWAY = "198.18.0.1"


@pytest.fixture(scope="module")
def links():
    """A tun link, a wireguard-go link, a tap link and a veth link, each with an address of its own."""
    with Namespace("route") as ns:
        ns.add_tuntap("t0", "tun", "10.8.0.2/24")
        ns.add_wireguard_go(f"wgr{os.getpid()}"[:15], "10.9.0.2/24")
        ns.add_tuntap("p0", "tap", "10.10.0.2/24")
        ns.ip("link", "add", "d0", "type", "veth", "peer", "name", "d1")
        ns.ip("addr", "add", "10.77.0.1/24", "dev", "d0")
        ns.ip("link", "set", "d1", "up")
        ns.ip("link", "set", "d0", "up")
        yield ns


def link_name(links, kind):
    return {"tun": "t0", "wireguard": f"wgr{os.getpid()}"[:15], "tap": "p0", "veth": "d0"}[kind]


@pytest.mark.parametrize("kind,gateway,taken", [
    # Links without a link layer hand every packet to the device: the next hop is never looked
    # up, so a gateway outside their network is taken.
    ("tun", OUTER_GATEWAY, True),
    ("wireguard", OUTER_GATEWAY, True),
    ("tun", "10.8.0.1", True),
    # Links that resolve their neighbours need the gateway on their network.
    ("tap", OUTER_GATEWAY, False),
    ("veth", OUTER_GATEWAY, False),
])
def test_default_route_through_a_link(folder, system_root, links, kind, gateway, taken):
    name = link_name(links, kind)
    index = links.links()[name]
    # Routes of others beside ours, with the same gateway and link: the delete must leave them.
    for metric in ("100", "1000"):
        links.ip("route", "add", "default", "via", gateway, "dev", name, "metric", metric, "onlink")
    try:
        added = route(folder, system_root, links, "add", gateway, str(index))
        ours = [r for r in default_routes(links) if r["metric"] == 999]
        if not taken:
            assert added.returncode == 1, added.stderr
            assert "status: true" in added.stderr and "Output : ''" not in added.stderr
            assert ours == []
            assert saved(system_root) is None
            return
        assert added.returncode == 0, added.stderr
        assert [(r["gateway"], r["dev"]) for r in ours] == [(gateway, name)]
        assert saved(system_root) == {"routegateway": gateway, "interfaceindex": str(index)}

        removed = route(folder, system_root, links, "delete", gateway, str(index))
        assert removed.returncode == 0, removed.stderr
        assert sorted((r["gateway"], r["dev"], r["metric"]) for r in default_routes(links)) \
            == [(gateway, name, 100), (gateway, name, 1000)]
        assert saved(system_root) is None
    finally:
        links.ip("route", "flush", "exact", "0.0.0.0/0")
