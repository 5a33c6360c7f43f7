"""The ms_tcpip6 command and the binding tool stand-in, on links of a namespace."""
import uuid

import pytest

from conftest import EXIT_WRONG_ARGUMENTS, run_tool

ADAPTER_ID_NAMESPACE = uuid.UUID("fb6eeb70-b3cf-4c07-bc3c-28c784cde85b")


@pytest.fixture
def links(netns):
    ns = netns()
    ns.sh("ip", "link", "add", "e0", "type", "veth", "peer", "name", "e1")
    ns.sh("sysctl", "-qw", "net.ipv6.conf.e0.disable_ipv6=0", "net.ipv6.conf.e1.disable_ipv6=1")
    return ns


def disabled(ns, name):
    return ns.sh("cat", f"/proc/sys/net/ipv6/conf/{name}/disable_ipv6").stdout.strip()


def test_switches_each_listed_link(folder, system_root, links):
    folder.add_real_tools()
    result = run_tool(folder, system_root, "ms_tcpip6", "e0:disable,e1:enable", namespace=links)
    assert result.returncode == 0, result.stderr
    assert (disabled(links, "e0"), disabled(links, "e1")) == ("1", "0")
    assert "TapController: Setting adapter status for e0 to '0' finished with status '1'" in result.stderr
    assert "TapController: Setting adapter status for e1 to '1' finished with status '1'" in result.stderr
    assert result.stderr.index("for e0") < result.stderr.index("for e1")


def test_adapter_named_by_its_instance_id(folder, system_root, links):
    folder.add_real_tools()
    guid = "{" + str(uuid.uuid5(ADAPTER_ID_NAMESPACE, "e1")).upper() + "}"
    result = run_tool(folder, system_root, "ms_tcpip6", f"{guid}:enable", namespace=links)
    assert result.returncode == 0, result.stderr
    assert disabled(links, "e1") == "0"


def test_skipped_entries(folder, system_root, links):
    folder.add_real_tools()
    before = {name: disabled(links, name) for name in ("all", "default", "e0", "e1")}
    entries = ",".join([
        "e0", "e0:enable:x", "", ":disable", "all:disable", "default:disable", "../e0:disable",
        "e0/../all:disable", ".:disable", "nosuch:disable", "e1:ENABLE",
    ])
    result = run_tool(folder, system_root, "ms_tcpip6", entries, namespace=links)
    assert result.returncode == 0, result.stderr
    after = {name: disabled(links, name) for name in ("all", "default", "e0", "e1")}
    # Only the last entry was applied: a state in capitals means disable.
    assert after == before | {"e1": "1"}
    assert result.stderr.count("Setting adapter status") == 1
    assert "TapController: Setting adapter status for e1 to '0'" in result.stderr
    for name in ("all", "default", "nosuch", "../e0"):
        assert f'Skipping adapter "{name}"' in result.stderr


def test_without_the_tool_folder(folder, system_root, links):
    result = run_tool(folder, system_root, "ms_tcpip6", "e0:disable,e1:enable", namespace=links)
    assert result.returncode == 0
    assert result.stderr.count("Can't start nvspbind.exe") == 2
    assert (disabled(links, "e0"), disabled(links, "e1")) == ("0", "1")


def test_without_a_list(folder, system_root):
    result = run_tool(folder, system_root, "ms_tcpip6")
    assert result.returncode == EXIT_WRONG_ARGUMENTS
    assert "Wrong args. Allowed options are 'enable' and 'disable'" in result.stderr


def ipv6_configuration(ns, name):
    """The link's global IPv6 addresses and the IPv6 routes through it, lifetimes left out."""
    addresses = ns.sh("ip", "-6", "-o", "addr", "show", "dev", name, "scope", "global").stdout
    routes = ns.sh("ip", "-6", "route", "show", "table", "all", "dev", name).stdout
    return [line.split("\\")[0] for line in addresses.splitlines()], sorted(routes.splitlines())


def test_unbinding_and_binding_again_gives_the_link_its_addresses_and_routes_back(folder, system_root, links):
    folder.add_real_tools()
    # A link configured by hand: two static addresses, a default route and one more route;
    # the link-local and prefix routes the kernel makes of them come back by themselves.
    links.sh("ip", "link", "set", "e0", "up")
    links.sh("ip", "link", "set", "e1", "up")
    links.sh("ip", "addr", "add", "fd00:99::2/64", "dev", "e0", "nodad")
    links.sh("ip", "addr", "add", "fd00:98::2/64", "dev", "e0", "nodad")
    links.sh("ip", "-6", "route", "add", "default", "via", "fd00:99::1", "dev", "e0", "metric", "300")
    links.sh("ip", "-6", "route", "add", "fd00:500::/48", "via", "fd00:98::1", "dev", "e0", "table", "200")
    before = ipv6_configuration(links, "e0")
    assert len(before[0]) == 2 and any(r.startswith("default via fd00:99::1") for r in before[1])

    result = run_tool(folder, system_root, "ms_tcpip6", "e0:disable", namespace=links)
    assert result.returncode == 0, result.stderr
    assert disabled(links, "e0") == "1"
    assert ipv6_configuration(links, "e0") == ([], [])

    result = run_tool(folder, system_root, "ms_tcpip6", "e0:enable", namespace=links)
    assert result.returncode == 0, result.stderr
    assert disabled(links, "e0") == "0"
    assert ipv6_configuration(links, "e0") == before
    # Put back once: nothing is kept for a later binding.
    assert not list(system_root.rglob("ipv6-links/*"))

    # Unbinding a link that is unbound already keeps nothing that a binding would put back.
    for state in ("disable", "disable", "enable"):
        assert run_tool(folder, system_root, "ms_tcpip6", f"e0:{state}", namespace=links).returncode == 0
    assert ipv6_configuration(links, "e0") == before
