"""Adapter discovery on real tun, tap and wireguard-go links in a namespace of the test's own."""

import os
import re
import uuid

import pytest

from vaxo_netns import Namespace
from vaxo_testing import TEST_BIN_DIR

PROBE = TEST_BIN_DIR / "adapterfinder-probe"
# Adapter names are name-based UUIDs of the interface name in this namespace, for every user.
ID_NAMESPACE = uuid.UUID("fb6eeb70-b3cf-4c07-bc3c-28c784cde85b")
WG = f"wgaf{os.getpid() % 10000000}"


def adapter_id(name):
    return "{" + str(uuid.uuid5(ID_NAMESPACE, name)).upper() + "}"


def sections(output):
    """The probe's output split at its "=== NAME" markers."""
    parts = {}
    current = None
    for line in output.splitlines():
        marker = re.fullmatch(r"=== (\w+)", line)
        if marker:
            current = marker.group(1)
            parts[current] = []
        elif current:
            parts[current].append(line)
    return parts


def records(lines):
    return [tuple(l.split(" ")[1:]) for l in lines if l.startswith("RECORD ")]


@pytest.fixture(scope="module")
def tunnels():
    with Namespace("af") as ns:
        ns.add_tuntap("tap0", "tap", "10.77.1.1/24")
        ns.add_tuntap("tun0", "tun", "10.77.2.1/24")
        ns.add_tuntap("tun1", "tun", "10.77.3.1/24", up=False)
        ns.add_wireguard_go(WG, "10.77.4.1/24")
        ns.ip("link", "add", "veth0", "type", "veth", "peer", "name", "veth1")
        ns.ip("link", "set", "veth0", "up")
        yield ns


def run_probe(ns, *args):
    result = ns.run(PROBE, *args)
    assert result.returncode == 0, result.stderr
    return sections(result.stdout)


def test_adapter_identity_is_a_name_based_uuid_in_braces():
    result = os.popen(f"{PROBE} --id tap0 wg-vaxo VAXO").read().splitlines()
    assert result == [f"{n} {adapter_id(n)}" for n in ("tap0", "wg-vaxo", "VAXO")]
    assert re.fullmatch(r"\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}",
                        adapter_id("tap0"))


def test_finds_tap_tun_and_wireguard_links_with_kernel_indexes(tunnels):
    out = run_probe(tunnels)
    first = out["FIRST"]
    guid_lines = [l for l in first if "GUID: " in l]
    # Class scan in link order; the down link is installed, so it is found here too.
    assert guid_lines == [f"TAP GUID: {adapter_id('tap0')}", f"TUN GUID: {adapter_id('tun0')}",
                          f"TUN GUID: {adapter_id('tun1')}", f"WireGuard GUID: {adapter_id(WG)}"]

    links = tunnels.links()
    expected = sorted(((str(links[n]), adapter_id(n), n, str(links[n])) for n in ("tap0", "tun0", WG)),
                      key=lambda r: int(r[0]))
    assert records(first) == expected
    found = [l for l in first if "*Found" in l]
    assert found == [f"\t *Found TUN/TAP/WireGuard adapter: {r[2]}" for r in expected]
    # Every enabled link is dumped, tunnel or not; the down link is not in the IPv4 list.
    assert {l.split(": ", 1)[1] for l in first if l.startswith("\tFriendly name: ")} == \
        {"lo", "tap0", "tun0", WG, "veth0"}
    assert f"\tAdapter name: {adapter_id('tun1')}" not in first


def test_dump_lines_come_in_order_for_each_adapter(tunnels):
    first = run_probe(tunnels)["FIRST"]
    start = first.index(f"\tAdapter name: {adapter_id('tap0')}") - 2
    block = first[start:first.index("", start) + 1]
    labels = [l.strip().split(":")[0] for l in block]
    assert labels == [
        "Length of the IP_ADAPTER_ADDRESS struct", "IfIndex (IPv4 interface)", "Adapter name", "Luid value",
        "Number of Unicast Addresses", "No Anycast Addresses", block[6].strip().split(":")[0],
        "No DNS Server Addresses", "DNS Suffix", "Description", "*Found TUN/TAP/WireGuard adapter",
        "Friendly name", "Physical address", "Flags", "Mtu", "IfType", "OperStatus",
        "Ipv6IfIndex (IPv6 interface)", "ZoneIndices (hex)", "Transmit link speed", "Receive link speed",
        "Number of IP Adapter Prefix entries", ""]
    assert "\tNumber of Unicast Addresses: 1" in block
    assert "\tIfType: 6" in block  # a TAP adapter is an Ethernet adapter
    zones = block[labels.index("ZoneIndices (hex)")].split(": ")[1].split()
    assert len(zones) == 16
    wg_block = first[first.index(f"\tAdapter name: {adapter_id(WG)}"):]
    wg_block = wg_block[:wg_block.index("")]
    assert not any(l.startswith("\tPhysical address") for l in wg_block)


def test_cached_call_prints_nothing_and_refresh_scans_again(tunnels):
    out = run_probe(tunnels)
    assert out["SECOND"] == [l for l in out["FIRST"] if l.startswith("RECORD ")]
    assert records(out["THIRD"]) == records(out["FIRST"])
    assert any("GUID: " in l for l in out["THIRD"])


def test_kill_switch_tool_wording(tunnels):
    first = run_probe(tunnels, "--kill-switch")["FIRST"]
    found = [l for l in first if "*Found" in l]
    assert len(found) == 3
    assert all(l.startswith("\t *Found TUN/TAP/WG adapter: ") for l in found)


def test_no_tunnel_adapters_gives_no_records_but_dumps_the_others():
    with Namespace("af0") as ns:
        out = run_probe(ns)
        assert records(out["FIRST"]) == []
        assert not any("GUID: " in l for l in out["FIRST"])
        assert "\tFriendly name: lo" in out["FIRST"]
        # Nothing cached, so the second call scans again.
        assert "\tFriendly name: lo" in out["SECOND"]


def test_no_enabled_adapter_reports_no_data():
    with Namespace("af1") as ns:
        ns.ip("link", "set", "lo", "down")
        for mode in ([], ["--kill-switch"]):
            result = ns.run(PROBE, *mode)
            assert result.returncode == 0
            first = sections(result.stdout)["FIRST"]
            assert first == ["Call to GetAdaptersAddresses failed with error: 232",
                             "\tNo addresses were found for the requested parameters"]


def test_wireguard_socket_of_another_namespace_does_not_make_a_tun_link_wireguard(tunnels):
    # wireguard-go's socket folder is machine-wide: a same-named tun link elsewhere stays TUN.
    with Namespace("af2") as other:
        other.add_tuntap(WG, "tun", "10.77.5.1/24")
        first = run_probe(other)["FIRST"]
        assert [l for l in first if "GUID: " in l] == [f"TUN GUID: {adapter_id(WG)}"]


# The key an adapter's identity is made of: the tag our tools keep in the link's alias when they
# create or rename it, else the interface name.
ALIASES = [
    (None, None),
    ("VAXO adapter tap7", "tap7"),
    ("VAXO adapter tap3/41 (created by tapinstall)", "tap3/41"),
    ("VAXO TAP adapter (created by tapinstall)", None),  # an earlier installer's mark: no key
    ("uplink of the lab bench", None),
    ("VAXO adapter ", None),
    ("VAXO adapter two words", None),
    ("VAXO adapter tap7 (made by hand)", None),
    ("vaxo adapter tap7", None),
]


def test_the_identity_key_is_the_alias_tag_else_the_name():
    with Namespace("af3") as ns:
        expected = {}
        for number, (alias, key) in enumerate(ALIASES):
            name = f"ta{number}"
            ns.add_tuntap(name, "tap")
            if alias is not None:
                ns.ip("link", "set", "dev", name, "alias", alias)
            expected[name] = adapter_id(key or name)
        found = {r[2]: r[1] for r in records(run_probe(ns)["FIRST"])}
        assert found == expected
