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
