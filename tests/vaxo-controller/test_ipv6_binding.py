"""The ms_tcpip6 command and the binding tool stand-in, on links of a namespace."""
import json
import time
import uuid

import pytest

from conftest import EXIT_WRONG_ARGUMENTS, run_tool
from vaxo_testing import bound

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
    result = run_tool(folder, system_root, "ms_tcpip6", f"{instance_id('e1')}:enable", namespace=links)
    assert result.returncode == 0, result.stderr
    assert disabled(links, "e1") == "0"


def instance_id(name):
    return "{" + str(uuid.uuid5(ADAPTER_ID_NAMESPACE, name)).upper() + "}"


def test_skipped_entries(folder, system_root, links):
    folder.add_real_tools()
    links.sh("ip", "link", "set", "lo", "up")
    names = ("all", "default", "lo", "e0", "e1")
    before = {name: disabled(links, name) for name in names}
    # Loopback is no network adapter (the listing leaves it out): unbinding it would take ::1
    # from every local service.
    entries = ",".join([
        "e0", "e0:enable:x", "", ":disable", "all:disable", "default:disable", "../e0:disable",
        "e0/../all:disable", ".:disable", "nosuch:disable", "lo:disable", f"{instance_id('lo')}:disable",
        "e1:ENABLE",
    ])
    result = run_tool(folder, system_root, "ms_tcpip6", entries, namespace=links)
    assert result.returncode == 0, result.stderr
    after = {name: disabled(links, name) for name in names}
    # Only the last entry was applied: a state in capitals means disable.
    assert after == before | {"e1": "1"}
    assert "inet6 ::1/128" in links.sh("ip", "-6", "addr", "show", "dev", "lo").stdout
    assert result.stderr.count("Setting adapter status") == 1
    assert "TapController: Setting adapter status for e1 to '0'" in result.stderr
    for name in ("all", "default", "nosuch", "../e0", "lo", instance_id("lo")):
        assert f'Skipping adapter "{name}"' in result.stderr


def test_a_long_list_of_unknown_adapters_names_only_the_first(folder, system_root, links):
    folder.add_real_tools()
    # As many as one service request can carry.
    entries = [f"n{number}:d" for number in range(500)] + ["e1:disable"]
    assert len("setup ms_tcpip6 " + ",".join(entries)) < 4095
    result = run_tool(folder, system_root, "ms_tcpip6", ",".join(entries), namespace=links)
    assert result.returncode == 0, result.stderr
    assert disabled(links, "e1") == "1"
    skips = [line for line in result.stderr.splitlines() if "Skipping adapter" in line]
    assert skips == [f'TapController: Skipping adapter "n{number}" - not a network adapter of this machine'
                     for number in range(16)]
    assert "TapController: Skipped 484 more adapters that are not network adapters of this machine" in result.stderr


def test_binding_tool_refuses_loopback(folder, links):
    folder.add_real_tools()
    links.sh("ip", "link", "set", "lo", "up")
    tool = str(folder.tools / "bin" / "nvspbind")
    for adapter in ("lo", instance_id("lo")):
        result = links.sh(tool, "/d", adapter, "ms_tcpip6", check=False)
        assert result.returncode == 1
        assert f"Adapter {adapter} not found." in result.stdout
    assert disabled(links, "lo") == "0"


def test_without_the_tool_folder(folder, system_root, links):
    result = run_tool(folder, system_root, "ms_tcpip6", "e0:disable,e1:enable", namespace=links)
    assert result.returncode == 0
    assert result.stderr.count("Can't start nvspbind.exe") == 2
    assert (disabled(links, "e0"), disabled(links, "e1")) == ("0", "1")


def test_without_a_list(folder, system_root):
    result = run_tool(folder, system_root, "ms_tcpip6")
    assert result.returncode == EXIT_WRONG_ARGUMENTS
    assert "Wrong args. Allowed options are 'enable' and 'disable'" in result.stderr


def settled(ns, name):
    """Returns once no address of the link is still in duplicate address detection: the kernel
    routes its link-local address only when that ends, a second or so after the link came up."""
    deadline = time.monotonic() + bound(20)
    while ns.sh("ip", "-6", "-o", "addr", "show", "dev", name, "tentative").stdout.strip():
        assert time.monotonic() < deadline, "duplicate address detection did not end"
        time.sleep(0.05)


def ipv6_configuration(ns, name):
    """The link's global IPv6 addresses and the IPv6 routes through it, lifetimes left out."""
    settled(ns, name)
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


def link_state(ns, name):
    """Every IPv6 address of the link (the kernel's own link-local one comes back alike) and every
    IPv6 route through it but the kernel's, multipath routes too, each with its remaining lifetime
    apart."""
    addresses = {}
    for link in json.loads(ns.sh("ip", "-6", "-j", "addr", "show", "dev", name).stdout):
        for entry in link["addr_info"]:
            lifetimes = (entry["valid_life_time"], entry["preferred_life_time"])
            addresses[(entry["local"], entry["prefixlen"], entry["scope"])] = lifetimes
    routes = {}
    for entry in json.loads(ns.sh("ip", "-6", "-j", "-d", "route", "show", "table", "all").stdout):
        devices = [entry.get("dev")] + [hop.get("dev") for hop in entry.get("nexthops", [])]
        if name not in devices or entry.get("protocol") == "kernel" or entry.get("type", "unicast") != "unicast":
            continue
        hops = tuple(sorted((hop.get("gateway"), hop.get("dev")) for hop in entry.get("nexthops", [])))
        key = (entry["dst"], entry.get("table", "main"), entry.get("protocol"), entry.get("metric"),
               entry.get("gateway"), hops)
        routes[key] = entry.get("expires")
    return addresses, routes


def lifetimes_kept(before, after, elapsed):
    """The same keys; each finite lifetime went down by at most `elapsed` seconds, never up."""
    assert sorted(before) == sorted(after)
    for key, old in before.items():
        new = after[key]
        for was, now in zip(old if isinstance(old, tuple) else (old,), new if isinstance(new, tuple) else (new,)):
            if was is None or was == 4294967295:
                assert now == was, key
            else:
                assert was - elapsed <= now <= was, (key, was, now)


def test_binding_again_gives_back_lifetimes_link_local_addresses_and_multipath_routes(folder, system_root, links):
    folder.add_real_tools()
    links.sh("ip", "link", "add", "f0", "type", "veth", "peer", "name", "f1")
    # The link's router advertisements are read by a network manager, not by the kernel, as
    # systemd-networkd does: its routes learnt that way are the manager's, not the kernel's.
    links.sh("sysctl", "-qw", "net.ipv6.conf.e0.accept_ra=0")
    for name in ("e0", "e1", "f0", "f1"):
        links.sh("ip", "link", "set", name, "up")
    links.sh("ip", "addr", "add", "fd00:97::2/64", "dev", "f0", "nodad")
    # As a DHCPv6 or SLAAC client leaves them: addresses with lifetimes; and one by hand.
    links.sh("ip", "addr", "add", "fd00:99::2/64", "dev", "e0", "nodad", "valid_lft", "3000", "preferred_lft", "2000")
    links.sh("ip", "addr", "add", "fd00:96::2/64", "dev", "e0", "nodad", "valid_lft", "3000", "preferred_lft", "0")
    links.sh("ip", "addr", "add", "fd00:98::2/64", "dev", "e0", "nodad")
    links.sh("ip", "addr", "add", "fe80::99/64", "dev", "e0", "nodad")
    # Multipath routes: one wholly through the link, one through it and another link.
    links.sh("ip", "-6", "route", "add", "fd00:700::/48", "nexthop", "via", "fd00:99::1", "dev", "e0",
             "nexthop", "via", "fd00:98::1", "dev", "e0")
    links.sh("ip", "-6", "route", "add", "fd00:701::/48", "table", "200", "nexthop", "via", "fd00:99::1", "dev", "e0",
             "nexthop", "via", "fd00:97::1", "dev", "f0")
    links.sh("ip", "-6", "route", "add", "fd00:600::/48", "via", "fd00:98::1", "dev", "e0", "expires", "3000")
    links.sh("ip", "-6", "route", "add", "default", "via", "fe80::1", "dev", "e0", "proto", "ra", "expires", "1800")
    before = link_state(links, "e0")
    assert len(before[0]) == 5 and len(before[1]) == 4, before
    started = time.monotonic()

    result = run_tool(folder, system_root, "ms_tcpip6", "e0:disable", namespace=links)
    assert result.returncode == 0, result.stderr
    # The route through the other link as well stays, its hop through this one dead.
    addresses, routes = link_state(links, "e0")
    assert addresses == {} and [key[0] for key in routes] == ["fd00:701::/48"], routes

    result = run_tool(folder, system_root, "ms_tcpip6", "e0:enable", namespace=links)
    assert result.returncode == 0, result.stderr
    after = link_state(links, "e0")
    elapsed = int(time.monotonic() - started) + 2
    lifetimes_kept(before[0], after[0], elapsed)
    lifetimes_kept(before[1], after[1], elapsed)


def test_an_address_whose_lifetime_ran_out_meanwhile_stays_away(folder, system_root, links):
    folder.add_real_tools()
    links.sh("ip", "link", "set", "e0", "up")
    links.sh("ip", "addr", "add", "fd00:99::2/64", "dev", "e0", "nodad", "valid_lft", "3000", "preferred_lft", "3000")
    links.sh("ip", "addr", "add", "fd00:98::2/64", "dev", "e0", "nodad")
    assert run_tool(folder, system_root, "ms_tcpip6", "e0:disable", namespace=links).returncode == 0
    # The saved copy says when it was made: an hour earlier, the first address has expired.
    [saved] = list(system_root.rglob("ipv6-links/e0"))
    content = saved.read_bytes()
    line, rest = content.split(b"\n", 1)
    index, stamp = line.split(b" ")
    saved.write_bytes(index + b" " + str(int(stamp) - 3600).encode() + b"\n" + rest)
    assert run_tool(folder, system_root, "ms_tcpip6", "e0:enable", namespace=links).returncode == 0
    assert sorted(key[0] for key in link_state(links, "e0")[0] if key[2] == "global") == ["fd00:98::2"]
