"""The route command over the real routing table of a namespace of the test's own."""
import configparser
import json

import pytest

from conftest import EXIT_WRONG_ARGUMENTS, run_tool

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
    return json.loads(ns.sh("ip", "-j", "route", "show", "default").stdout)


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
