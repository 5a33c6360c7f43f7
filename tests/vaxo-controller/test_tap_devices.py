"""TAP inventory, naming and the TAP installer stand-in, on real TAP links in namespaces."""
import re
import uuid

import pytest

from conftest import BIN, run_tool
from vaxo_testing import TEST_BIN_DIR

LOG = "var/lib/VAXO/log/tap-driver-installation.log"
LINE = re.compile(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\|debug\] \S")
CREATED_MARK = re.compile(r"VAXO adapter tap\d+/\d+ \(created by tapinstall\)")
ADAPTER_ID_NAMESPACE = uuid.UUID("fb6eeb70-b3cf-4c07-bc3c-28c784cde85b")


def adapter_id(name):
    return "{" + str(uuid.uuid5(ADAPTER_ID_NAMESPACE, name)).upper() + "}"


@pytest.fixture
def real(folder):
    folder.add_real_tools()
    return folder


def tapinstall(namespace, *args):
    return namespace.sh(str(BIN / "openvpn/x64/bin/tapinstall"), *args, check=False)


def read_log(system_root):
    text = (system_root / LOG).read_text()
    for line in text.splitlines():
        assert LINE.match(line), line
    return text


def test_init_installs_a_tap_device_once(real, system_root, netns):
    ns = netns()
    first = run_tool(real, system_root, "init", namespace=ns)
    assert first.returncode == 0, first.stderr
    assert 'TapController: openvpn.exe found, version: "OpenVPN 2.6.99' in first.stderr
    assert "TapController: TAP driver successfully installed" in first.stderr
    taps = ns.tap_links()
    assert len(taps) == 1 and CREATED_MARK.fullmatch(taps[0].get("ifalias", ""))

    second = run_tool(real, system_root, "init", namespace=ns)
    assert second.returncode == 0, second.stderr
    assert "TapController: Check success, found usable TAP adapter" in second.stderr
    assert "Installing" not in second.stderr
    assert len(ns.tap_links()) == 1


def test_install_names_the_single_tap_connection(real, system_root, netns):
    ns = netns()
    ns.sh("ip", "tuntap", "add", "mode", "tap", "name", "tapx")
    index = ns.index("tapx")
    result = run_tool(real, system_root, "install", namespace=ns)
    assert result.returncode == 0, result.stderr
    assert [l["ifname"] for l in ns.tap_links()] == ["VAXO"]
    assert ns.index("VAXO") == index

    log = read_log(system_root)
    instance = f"ROOT\\NET\\{index:04d}"
    for piece in [
        "TapConnection: Total TAP adapters: 1",
        f"TapAdapterInfo: \tdeviceInstanceId={instance}, providerName='Linux', "
        "driverDesc='Universal TUN/TAP device driver', driverVersion='1.6'",
        "TapConnection: Shipped TAP driver version: '1.6'",
        "TapConnection: Your TAP drivers are up to date",
        f"TapConnection: Connection info: deviceInstanceId={instance}, netCfgInstanceId={adapter_id('tapx')}, "
        "connectionName='tapx'",
        "TapConnection: Process 'netsh' finished with exit code '0', exit status '0', finished: '1'",
        "TapConnection: Rename 'tapx' to 'VAXO', status: OK",
    ]:
        assert piece in log, piece
    # The log's messages also reach standard output, without the pattern.
    assert "TapConnection: Rename 'tapx' to 'VAXO', status: OK\n" in result.stdout


def test_install_twice_keeps_only_the_last_run(real, system_root, netns):
    ns = netns()
    ns.sh("ip", "tuntap", "add", "mode", "tap", "name", "tapx")
    assert run_tool(real, system_root, "install", namespace=ns).returncode == 0
    assert run_tool(real, system_root, "install", namespace=ns).returncode == 0
    log = read_log(system_root)
    assert log.count("TapController: openvpn.exe found") == 1
    assert "connectionName='VAXO'" in log
    # Already named: nothing is run and no rename line is written.
    assert "Rename" not in log and "netsh" not in log


def test_install_with_two_tap_links_lists_both_and_renames_none(real, system_root, netns):
    ns = netns()
    for name in ("tapa", "tapb"):
        ns.sh("ip", "tuntap", "add", "mode", "tap", "name", name)
    result = run_tool(real, system_root, "install", namespace=ns)
    assert result.returncode == 0, result.stderr
    assert sorted(l["ifname"] for l in ns.tap_links()) == ["tapa", "tapb"]
    log = read_log(system_root)
    assert "TapConnection: Total TAP adapters: 2" in log
    assert log.count("TapAdapterInfo: \t") == 2
    assert "Connection info" not in log and "Rename" not in log


def test_install_updates_a_driver_that_differs_from_the_shipped_one(real, system_root, netns):
    ns = netns()
    ns.sh("ip", "tuntap", "add", "mode", "tap", "name", "tapx")
    (real.tools / "drivers/OemVista.inf").write_text(
        "[Version]\nDriverVer = 9.9\nDriverVer = 01/01/2020, 9.9.1 \n")
    result = run_tool(real, system_root, "install", namespace=ns)
    assert result.returncode == 0, result.stderr
    log = read_log(system_root)
    assert "TapConnection: Shipped TAP driver version: '9.9.1'" in log
    assert "TapConnection: Drivers installed successfully" in log
    assert log.count("TapConnection: Total TAP adapters: 1") == 2  # read again after the update
    assert "status: OK" in log


def test_installer_never_removes_a_device_it_did_not_create(real, system_root, netns):
    ns = netns()
    ns.sh("ip", "tuntap", "add", "mode", "tap", "name", "usertap")
    user_id = f"@ROOT\\NET\\{ns.index('usertap'):04d}"
    found = tapinstall(ns, "find", "tap0901").stdout
    assert user_id[1:] in found and "1 matching device(s) found." in found

    refused = tapinstall(ns, "remove", user_id)
    assert "were removed" not in refused.stdout and refused.returncode != 0
    assert [l["ifname"] for l in ns.tap_links()] == ["usertap"]

    inf = str(BIN / "openvpn/x64/drivers/OemVista.inf")
    assert "Drivers installed successfully" in tapinstall(ns, "install", inf, "tap0901").stdout
    own = next(l for l in ns.tap_links() if l["ifname"] != "usertap")
    removed = tapinstall(ns, "remove", f"@ROOT\\NET\\{own['ifindex']:04d}")
    assert "1 device(s) were removed." in removed.stdout
    assert [l["ifname"] for l in ns.tap_links()] == ["usertap"]


def test_installer_phrases_for_unknown_devices(netns):
    ns = netns()
    assert "No matched devices found" in tapinstall(ns, "find", "tap0901").stdout
    for command in ("drivernodes", "driverfiles", "status", "enable", "remove"):
        out = tapinstall(ns, command, "@ROOT\\NET\\9999").stdout
        assert "No matching devices " in out and "are enabled" not in out and "were removed" not in out
    assert "tapinstall failed" in tapinstall(ns, "install", "/nonexistent.inf", "tap0901").stdout
    assert ns.tap_links() == []


def adapter_ids(ns):
    """{friendly name: adapter name} of the tunnel adapters, as adapter discovery reports them."""
    out = ns.sh(str(TEST_BIN_DIR / "adapterfinder-probe")).stdout
    first = out.split("=== SECOND")[0]
    return {r.split()[3]: r.split()[2] for r in first.splitlines() if r.startswith("RECORD ")}


def ipv6_disabled(ns, name):
    return ns.sh("cat", f"/proc/sys/net/ipv6/conf/{name}/disable_ipv6").stdout.strip()


@pytest.mark.parametrize("origin", ["installer", "user"])
def test_the_adapter_id_survives_the_rename(real, system_root, netns, origin):
    ns = netns()
    if origin == "installer":
        inf = str(BIN / "openvpn/x64/drivers/OemVista.inf")
        assert "Drivers installed successfully" in tapinstall(ns, "install", inf, "tap0901").stdout
    else:
        ns.sh("ip", "tuntap", "add", "mode", "tap", "name", "usertap")
    (name,) = [l["ifname"] for l in ns.tap_links()]
    ns.sh("ip", "link", "set", name, "up")
    ns.sh("sysctl", "-qw", f"net.ipv6.conf.{name}.disable_ipv6=0")
    (before,) = adapter_ids(ns).items()
    assert before[0] == name
    if origin == "user":
        assert before[1] == adapter_id(name), "a link without a tag is known by its name"

    result = run_tool(real, system_root, "install", namespace=ns)
    assert result.returncode == 0, result.stderr
    assert [l["ifname"] for l in ns.tap_links()] == ["VAXO"]
    assert adapter_ids(ns) == {"VAXO": before[1]}
    assert f"netCfgInstanceId={before[1]}, connectionName='{name}'" in read_log(system_root)

    # The id taken before the rename still names the adapter.
    switched = run_tool(real, system_root, "ms_tcpip6", f"{before[1]}:disable", namespace=ns)
    assert switched.returncode == 0, switched.stderr
    assert ipv6_disabled(ns, "VAXO") == "1"


def test_a_rename_keeps_an_alias_of_someone_else(real, system_root, netns):
    ns = netns()
    ns.sh("ip", "tuntap", "add", "mode", "tap", "name", "usertap")
    ns.sh("ip", "link", "set", "usertap", "alias", "uplink of the lab bench")
    assert run_tool(real, system_root, "install", namespace=ns).returncode == 0
    (tap,) = ns.tap_links()
    assert (tap["ifname"], tap.get("ifalias")) == ("VAXO", "uplink of the lab bench")
