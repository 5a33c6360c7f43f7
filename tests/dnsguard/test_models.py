"""The registry and WMI models answer the guard's questions with the facts of the namespace the
program runs in: its links, their states and addresses, and the resolver file of the system
root. Driven through WinToolsLib and the guard's own scans, as the GUI uses them."""

import re
import shutil
import tempfile
from pathlib import Path

import pytest

from dnsguard_testing import GuardDriver, LinkLab, write_resolver

RESOLVER = ("# lab resolver\nsearch lab.example\nnameserver 192.0.2.53\nnameserver FE80::1\n"
            "nameserver 192.0.2.54\noptions edns0\n")
INTERFACES = "SYSTEM\\CurrentControlSet\\services\\{family}\\Parameters\\Interfaces\\{guid}"
ADAPTER_QUERY = ('SELECT * FROM Win32_NetworkAdapter WHERE ServiceName LIKE "tap0901" OR ServiceName LIKE "wintun" '
                 'OR ServiceName LIKE "Wintun" OR PNPDeviceID LIKE "PCI\\\\%" OR PNPDeviceID LIKE "USB\\\\%" '
                 'OR PNPDeviceID LIKE "VMBUS\\\\%" OR PNPDeviceID LIKE "ROOT\\\\VMS_MP\\\\%"')
FULL_FE80 = "fe80:0000:0000:0000:0000:0000:0000:0001"


@pytest.fixture(scope="module")
def lab():
    links = LinkLab("dnsm")
    yield links
    links.close()


@pytest.fixture(scope="module")
def root():
    folder = Path(tempfile.mkdtemp(prefix="vaxo-dnsm-"))
    folder.chmod(0o755)  # as a system's root is: readable by every user
    write_resolver(folder, RESOLVER)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def env_for(root):
    import os
    env = dict(os.environ)
    env["VAXO_SYSTEM_ROOT"] = str(root)
    return env


@pytest.fixture(scope="module")
def driver(lab, root):
    program = GuardDriver(env_for(root), prefix=lab.ns.exec_args())
    yield program
    program.close()


@pytest.fixture(scope="module")
def adapters(lab, driver):
    """The Win32_NetworkAdapter object of every role, by role."""
    rows = {row["Name"]: row for row in driver.rows("SELECT * FROM Win32_NetworkAdapter")}
    return {role: rows[name] for role, name in lab.names.items()}


def test_adapter_query_takes_tunnel_and_machine_adapters_only(lab, driver):
    names = sorted(row["Name"] for row in driver.rows(ADAPTER_QUERY))
    n = lab.names
    assert names == sorted([n["up1"], n["up2"], n["nc1"], n["nc2"], n["tun"], n["tap"]])


@pytest.mark.parametrize("role,service,pnp,status", [
    ("up1", "veth", "ROOT\\VMS_MP\\", 2),
    ("nc1", "veth", "ROOT\\VMS_MP\\", 7),
    ("nc2", "veth", "ROOT\\VMS_MP\\", 0),
    ("tun", "wintun", "ROOT\\NET\\", 2),
    ("tap", "tap0901", "ROOT\\NET\\", 0),
    ("brg", "bridge", "ROOT\\NET\\", 2),
])
def test_adapter_objects_describe_their_links(lab, adapters, role, service, pnp, status):
    row = adapters[role]
    assert row["ServiceName"] == service
    assert re.fullmatch(re.escape(pnp) + r"\d{4}", row["PNPDeviceID"]), row["PNPDeviceID"]
    assert int(row["PNPDeviceID"][-4:]) == row["Index"]
    assert row["NetConnectionStatus"] == status
    assert row["NetConnectionID"] == lab.names[role]
    assert re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", row["GUID"])
    assert row["__PATH"].endswith(f':Win32_NetworkAdapter.DeviceID="{row["Index"]}"')
    assert row["__PATH"].startswith("\\\\")


@pytest.mark.parametrize("query,expected", [
    ("SELECT Name FROM Win32_NetworkAdapter WHERE NetConnectionStatus = 2 AND ServiceName <> 'veth'", ["tun", "brg"]),
    ("SELECT * FROM Win32_NetworkAdapter WHERE NetConnectionStatus = 7 OR NOT NetEnabled = TRUE", ["nc1", "nc2", "tap"]),
    ("SELECT * FROM Win32_NetworkAdapter WHERE MACAddress IS NULL", ["tun"]),
    ('SELECT * FROM Win32_NetworkAdapter WHERE ServiceName LIKE "TAP%"', ["tap"]),
])
def test_queries_select_by_the_links_facts(lab, driver, query, expected):
    by_name = {name: role for role, name in lab.names.items()}
    assert sorted(by_name[row["Name"]] for row in driver.rows(query)) == sorted(expected)


def test_setting_association_leads_to_the_configuration(lab, driver, adapters):
    up1 = adapters["up1"]
    escaped = up1["__PATH"].replace("\\", "\\\\").replace('"', '\\"').replace("'", "\\'")
    (setting,) = driver.rows(f'SELECT * FROM Win32_NetworkAdapterSetting WHERE Element = "{escaped}"')
    assert setting["Element"] == up1["__PATH"]
    assert setting["Setting"].endswith(f":Win32_NetworkAdapterConfiguration.Index={up1['Index']}")
    config = __import__("json").loads(driver.ask("get " + setting["Setting"], "object"))
    assert config["SettingID"] == up1["GUID"]
    assert config["IPEnabled"] is True
    # The resolver's IPv4 servers, in the file's order.
    assert config["DNSServerSearchOrder"] == ["192.0.2.53", "192.0.2.54"]
    assert "192.0.2.2" in config["IPAddress"] and "fd00:53::2" in config["IPAddress"]


def test_disabled_adapter_has_no_ip_configuration(driver, adapters):
    import json
    config = json.loads(driver.ask(f"get Win32_NetworkAdapterConfiguration.Index={adapters['nc2']['Index']}", "object"))
    assert config["IPEnabled"] is False
    assert config["DNSServerSearchOrder"] is None
    assert config["IPAddress"] is None


@pytest.mark.parametrize("command,code", [
    ("query SELECT * FROM Win32_Process", "0x80041010"),
    ("query SELECT * FROM Win32_NetworkAdapter WHERE", "0x80041017"),
    ("query SELECT * FROM Win32_NetworkAdapter WHERE Colour = 'red'", "0x80041017"),
    ("query-nocom SELECT * FROM Win32_NetworkAdapter", "0x800401F0"),
    ("get Win32_NetworkAdapterConfiguration.Index=987654", "0x80041002"),
    ("get Win32_NetworkAdapterConfiguration", "0x8004103A"),
])
def test_refused_questions_give_the_services_codes(driver, command, code):
    assert driver.ask(command, "error").split(" ")[0] == code


def utf16(text):
    return (text.encode("utf-16-le") + b"\0\0\0\0").hex()


@pytest.mark.parametrize("family,value", [
    ("Tcpip", "192.0.2.53,192.0.2.54"),
    ("Tcpip6", "fe80::1"),
])
def test_interface_keys_hold_the_resolvers_servers(driver, adapters, family, value):
    key = INTERFACES.format(family=family, guid=adapters["up1"]["GUID"])
    size, data = driver.ask(f"regquery {key} NameServer 1", "value").split(" ")
    assert data == utf16(value) and int(size) == len(value) * 2 + 4
    assert driver.ask(f"regquery {key} NameServer 4", "result") == "false"
    assert driver.ask(f"regquery {key} DhcpNameServer 1", "result") == "false"


@pytest.mark.parametrize("key,expected", [
    (INTERFACES.format(family="Tcpip", guid="{00000000-0000-0000-0000-000000000000}"),
     "0x00000002 Open File not found: HKLM\\" + INTERFACES.format(family="Tcpip",
                                                                guid="{00000000-0000-0000-0000-000000000000}")),
    ("SYSTEM\\NoSuchKey", "0x00000002 Open File not found: HKLM\\SYSTEM\\NoSuchKey"),
])
def test_missing_keys_give_code_2(driver, key, expected):
    assert driver.ask(f"regopen {key} 0x20019", "error") == expected


def test_guard_scans_keep_the_adapters_its_rules_name(lab, driver):
    n = lab.names
    start = driver.mark()
    driver.command("adapters")
    _, count = driver.wait("adapters", start=start)
    kept = {line.split(" ")[1] for line in driver.texts("adapter", start)}
    # Disconnected (disabled), connected: kept; media disconnected: skipped.
    assert kept == {n["up1"], n["up2"], n["nc2"], n["tun"], n["tap"]} and count == "5"
    assert f"DnsKeeper: Skipping unused adapter: {n['nc1']}" in driver.logs(start)

    start = driver.mark()
    driver.command("allnetif")
    driver.wait("adapters", start=start)
    entries = [line.split(" ") for line in driver.texts("adapter", start)]
    # Media disconnected is kept here, disabled is not; the setting's GUID is filled in.
    assert {e[1] for e in entries} == {n["up1"], n["up2"], n["nc1"], n["tun"]}
    assert all(re.fullmatch(r"\{[0-9A-F-]{36}\}", e[2]) for e in entries)
    assert f"Skipping  {n['nc2']}" in driver.logs(start) or f"Skipping {n['nc2']}" in driver.logs(start)


def test_recorded_settings_and_current_servers(lab, driver, adapters):
    settings = driver.ask("settings", "settings").split("#")
    expected = []
    for role in ("up1", "up2", "tun"):  # enabled adapters of the scan, in link order
        row = adapters[role]
        expected.append(f"ID={row['GUID']};NAME={row['__PATH']};IPV4=192.0.2.53,192.0.2.54;IPV6={FULL_FE80}")
    assert sorted(settings) == sorted(expected)
    # Every adapter uses the machine's one list; it is listed once, IPv4 before IPv6, sorted.
    assert driver.ask("current", "current") == f"192.0.2.53,192.0.2.54,{FULL_FE80}"
    guid = adapters["up1"]["GUID"]
    assert driver.ask(f"autodns {guid} 4", "result") == "false"
    assert driver.ask(f"ipv6servers {guid}", "result") == FULL_FE80


def test_a_family_without_servers_is_automatic(lab, root):
    other = Path(tempfile.mkdtemp(prefix="vaxo-dnsm-"))
    try:
        write_resolver(other, "search lab.example\nnameserver 192.0.2.53\n")
        program = GuardDriver(env_for(other), prefix=lab.ns.exec_args())
        try:
            guid = program.rows("SELECT * FROM Win32_NetworkAdapter")[0]["GUID"]
            assert program.ask(f"autodns {guid} 6", "result") == "true"
            assert program.ask(f"autodns {guid} 4", "result") == "false"
            assert program.ask("autodns {00000000-0000-0000-0000-000000000000} 6", "result") == "false"
            settings = program.ask("settings", "settings").split("#")[0]
            assert settings.endswith(";IPV4=192.0.2.53;IPV6=")
        finally:
            program.close()
    finally:
        shutil.rmtree(other, ignore_errors=True)


def test_writing_interface_keys_needs_root_and_edits_only_that_family(lab, root, adapters):
    guid = adapters["up1"]["GUID"]
    key4 = INTERFACES.format(family="Tcpip", guid=guid)
    nobody = GuardDriver(env_for(root), prefix=lab.ns.exec_args("setpriv", "--reuid=65534", "--regid=65534",
                                                                 "--clear-groups"))
    try:
        assert nobody.ask(f"regopen {key4} 0x20019", "result") == "opened"
        denied = nobody.ask(f"regopen {key4} 0x2", "error")
        assert denied.startswith("0x00000005 Open ") and "\n" not in denied and denied != "0x00000005 Open 0x00000005"
        assert nobody.ask(f"remove {guid} Tcpip 192.0.2.54", "result") == "false"
    finally:
        nobody.close()
    assert (root / "etc/resolv.conf").read_text() == RESOLVER

    admin = GuardDriver(env_for(root), prefix=lab.ns.exec_args())
    try:
        assert admin.ask(f"remove {guid} Tcpip 192.0.2.54", "result") == "true"
        assert (root / "etc/resolv.conf").read_text() == RESOLVER.replace("nameserver 192.0.2.54\n", "")
        # Nothing to take away: no write at all.
        before = (root / "etc/resolv.conf").stat().st_mtime_ns
        assert admin.ask(f"remove {guid} Tcpip6 fd00::99", "result") == "true"
        assert (root / "etc/resolv.conf").stat().st_mtime_ns == before
        assert admin.ask(f"regset {key4} NameServer 192.0.2.53,192.0.2.54", "result") == "true"
        assert "nameserver 192.0.2.54" in (root / "etc/resolv.conf").read_text()
        # The value goes into a file every program reads: only addresses pass.
        assert admin.ask(f"regset {key4} NameServer 192.0.2.53,nameserver", "result") == "false"
        assert admin.ask(f"regset {key4} NameServer 1.2.3.4;x", "result") == "false"
    finally:
        admin.close()
        write_resolver(root, RESOLVER)
