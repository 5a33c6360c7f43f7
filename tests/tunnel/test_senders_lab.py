"""The kill-switch controller, the IPv6 binding control and the default route control end to end
in the lab: vaxo-connect runs them as the application wires them, the real service runs the real
shutwall and vaxo-controller, OpenVPN 2.6 carries the tunnel."""

import json
import os
import re
import signal
import subprocess
from pathlib import Path

import pytest

from openvpn_lab import ClientSide, Lab
from host_filters import FIREWALLD_LIKE, HOST_FILTER
from vaxo_testing import BIN_DIR, holds_within, message_of, process_alive

TABLE = "vaxo_shutwall"
INTERNET = "203.0.113.5"
NFT = "/usr/sbin/nft"

# A UDP datagram to an address outside the tunnel: with the kill switch's drop in the way the
# kernel refuses the send at once (EPERM); without it the send succeeds.
UDP_PROBE = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    s.sendto(b"vaxo-lab", (sys.argv[1], 9))
    print("sent")
except PermissionError:
    print("blocked")
"""


@pytest.fixture(scope="module")
def lab():
    lab = Lab("s")
    yield lab
    lab.close()


@pytest.fixture
def client(lab):
    side = ClientSide(lab)
    for name in ("shutwall", "vaxo-controller"):
        side.workspace.add_program(BIN_DIR / name)
    side.workspace.add_program(BIN_DIR / "openvpn/x64/bin/nvspbind", "openvpn/x64/bin/nvspbind")
    side.start_daemon()
    yield side
    side.close()
    # Whatever a test left behind must not reach the next one.
    subprocess.run(lab.in_client(NFT, "delete", "table", "inet", TABLE), capture_output=True, timeout=10)


def connect(lab, client, *options):
    return client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                         lab.facts["LAB_UDP_PORT"], *options)


def table_exists(lab):
    return subprocess.run(lab.in_client(NFT, "list", "table", "inet", TABLE), capture_output=True,
                          timeout=10).returncode == 0


def probe(lab, address):
    return subprocess.run(lab.in_client("/usr/bin/python3", "-c", UDP_PROBE, address), capture_output=True,
                          text=True, timeout=15).stdout.strip()


def openvpn_pids(lab):
    pids = subprocess.run(["ip", "netns", "pids", lab.client_ns], capture_output=True, text=True,
                          timeout=10).stdout.split()
    found = []
    for pid in pids:
        try:
            if os.readlink(f"/proc/{pid}/exe") == "/usr/sbin/openvpn":
                found.append(int(pid))
        except OSError:
            pass
    return found


def request_finished(client, request, start=0, timeout=20):
    """Waits for the service's request whose text starts with `request` and then for the end of
    the program it ran; returns the request's number. The end is the program's: its FINISHED
    reply goes to the driver only while the driver runs (one that has ended has it dropped)."""
    pattern = re.compile(r"^SessionIPC\[\d+\]: New request: '(\d+)," + re.escape(request))
    index = client.daemon.wait_message(pattern, timeout, start)
    number = pattern.match(message_of(client.daemon.output.snapshot()[index])).group(1)
    # The command's program starts in the tick that takes it, before the next command is taken.
    taken = client.daemon.wait_message(re.compile(rf"^CommandThread: New command: '{number},"), timeout, index)
    started = re.compile(r"^ChildProcess: Start command with arg\[0\]: '.*', pid: (\d+)$")
    at = client.daemon.wait_message(started, timeout, taken)
    pid = int(started.match(message_of(client.daemon.output.snapshot()[at])).group(1))
    assert holds_within(lambda: not process_alive(pid), timeout), f"the program of request {number} still runs"
    return number


def firewall_actions(client):
    """The actions of the kill-switch requests the service got, in order."""
    found = re.compile(r"^SessionIPC\[\d+\]: New request: '\d+,firewall all (enable|disable) ")
    return [m.group(1) for m in (found.match(text) for text in client.daemon.messages()) if m]


def test_kill_switch_on_while_connected_and_lifted_by_a_planned_disconnect(lab, client):
    outside = lab.facts["LAB_SPECIAL_SERVER_IP"]
    assert probe(lab, outside) == "sent"
    driver = connect(lab, client, "--kill-switch")
    try:
        driver.wait_event("state", "connected", timeout=40)
        driver.wait_event("killswitch", "ks_activate_ok", timeout=20)
        assert table_exists(lab)
        # Only the tunnel and the server are let through.
        assert probe(lab, outside) == "blocked"
        driver.disconnect()
        assert driver.wait(timeout=40) == 0
        kill_switch = driver.events("killswitch")
        # The first answer belongs to the start's forced lifting of an earlier run's filters.
        assert kill_switch == ["ks_deactivate_ok", "ks_activate_ok", "ks_deactivate_ok"]
        assert "shutwallactive" not in kill_switch
        assert not table_exists(lab)
        assert probe(lab, outside) == "sent"
    finally:
        driver.kill()


VERDICT = "FireWallController: Windows firewall enabled and managed by system: "


@pytest.mark.parametrize("tables,ruleset,lines", [
    (["vaxo_lab_host"], HOST_FILTER, [VERDICT + "true"]),
    (["firewalld"], FIREWALLD_LIKE, [VERDICT + "false", "FireWallController: Windows firewall managed by: (firewalld)"]),
], ids=["drop-policy input chain", "firewalld-like table"])
def test_firewall_of_the_client_is_named_in_the_log_when_connecting(lab, client, tables, ruleset, lines):
    subprocess.run(lab.in_client(NFT, "-f", "-"), input=ruleset, text=True, check=True, capture_output=True,
                   timeout=10)
    driver = connect(lab, client, "--kill-switch")
    try:
        driver.wait_event("state", "connected", timeout=40)
        driver.wait_event("killswitch", "ks_activate_ok", timeout=20)
        for line in lines:
            driver.log.wait_for(lambda text, line=line: text.endswith(line), timeout=10)
        assert not any(text.endswith("WindowsFirewall: Cannot get windows firewall state!")
                       for text in driver.log.snapshot())
        driver.disconnect()
        assert driver.wait(timeout=40) == 0
    finally:
        driver.kill()
        for table in tables:
            subprocess.run(lab.in_client(NFT, "delete", "table", "inet", table), capture_output=True, timeout=10)


def test_kill_switch_fires_once_when_openvpn_dies_and_keeps_blocking(lab, client):
    outside = lab.facts["LAB_SPECIAL_SERVER_IP"]
    driver = connect(lab, client, "--kill-switch")
    try:
        driver.wait_event("state", "connected", timeout=40)
        driver.wait_event("killswitch", "ks_activate_ok", timeout=20)
        pids = openvpn_pids(lab)
        assert len(pids) == 1, pids
        os.kill(pids[0], signal.SIGKILL)
        driver.wait_event("killswitch", "shutwallactive", timeout=20)
        # vaxo-connect ends on its own some seconds after the error; nothing lifts the kill switch.
        driver.wait(timeout=40)
        assert driver.events("killswitch").count("shutwallactive") == 1
        assert driver.events("killswitch")[-1] == "shutwallactive"
        assert "error" in driver.events("state")
        assert table_exists(lab)
        assert probe(lab, outside) == "blocked"
        assert probe(lab, lab.facts["LAB_SERVER_IP"]) == "sent"
        # Nothing asked to lift it after the activation.
        assert firewall_actions(client) == ["disable", "enable"]
    finally:
        driver.kill()


def disable_ipv6(lab, interface):
    return subprocess.run(lab.in_client("cat", f"/proc/sys/net/ipv6/conf/{interface}/disable_ipv6"),
                          capture_output=True, text=True, timeout=10).stdout.strip()


def restore_ipv6_address(lab):
    """Switching IPv6 off on a Linux link drops its static addresses; the lab's are put back."""
    interface = lab.facts["LAB_CLIENT_IF"]
    subprocess.run(lab.in_client("ip", "addr", "replace", "fd00:18::2/64", "dev", interface, "nodad"),
                   capture_output=True, timeout=10)
    subprocess.run(lab.in_client("ip", "-6", "route", "replace", "default", "via", "fd00:18::1"),
                   capture_output=True, timeout=10)


def test_ipv6_off_for_the_connection_unbinds_the_outer_link_until_the_end(lab, client):
    interface = lab.facts["LAB_CLIENT_IF"]
    assert disable_ipv6(lab, interface) == "0"
    driver = connect(lab, client, "--ipv6-binding")
    try:
        driver.wait_event("state", "connected", timeout=40)
        # The unbinding request went out right after the kill request, before the tunnel.
        request_finished(client, "setup ms_tcpip6 {")
        assert disable_ipv6(lab, interface) == "1"
        assert disable_ipv6(lab, "lo") == "0"
        start = len(client.daemon.output.snapshot())
        driver.disconnect()
        assert driver.wait(timeout=40) == 0
        request_finished(client, "setup ms_tcpip6 {", start=start)
        assert disable_ipv6(lab, interface) == "0"
        # Given back: the file that would have carried the bindings over a crash is gone.
        assert not list(Path(client.home).rglob("ipv6-bindings"))
    finally:
        driver.kill()
        restore_ipv6_address(lab)


def routes(lab):
    return json.loads(subprocess.run(lab.in_client("ip", "-j", "route", "show"), capture_output=True, text=True,
                                     timeout=10).stdout)


def route_to(lab, address):
    return subprocess.run(lab.in_client("ip", "route", "get", address), capture_output=True, text=True,
                          timeout=10).stdout


def test_default_route_through_the_tunnel_while_connected_and_gone_after(lab, client):
    driver = connect(lab, client, "--route-control")
    state_file = client.workspace.root / "var/lib/VAXO/route/route.ini"
    try:
        driver.wait_event("state", "connected", timeout=40)
        driver.wait_event("route-finished", "true", timeout=20)
        tunnel_index = json.loads(subprocess.run(lab.in_client("ip", "-j", "link", "show", "tun0"), capture_output=True,
                                                 text=True, timeout=10).stdout)[0]["ifindex"]
        # The request names the gateway OpenVPN found before the tunnel and the tunnel's index.
        gateway = lab.facts["LAB_SERVER_IP"]
        requests = [m for m in client.daemon.messages() if m.startswith("SessionIPC[1]: New request: ")]
        assert any(m.endswith(f",route add {gateway} {tunnel_index}'") for m in requests), requests
        # That gateway lies outside the tunnel's network; the tunnel has no link layer, so the
        # route is made on the link all the same.
        ours = [r for r in routes(lab) if r.get("metric") == 999]
        assert [(r["dst"], r["gateway"], r["dev"]) for r in ours] == [("default", gateway, "tun0")]
        assert state_file.exists()
        # Traffic to the internet goes through the tunnel while connected.
        assert "dev tun0" in route_to(lab, INTERNET)
        start = len(client.daemon.output.snapshot())
        driver.disconnect()
        assert driver.wait(timeout=40) == 0
        request_finished(client, f"route delete {gateway} {tunnel_index}", start=start)
        assert f"dev {lab.facts['LAB_CLIENT_IF']}" in route_to(lab, INTERNET)
        assert not any(r.get("dev") == "tun0" for r in routes(lab))
        assert not any(r.get("metric") == 999 for r in routes(lab))
        assert not state_file.exists()
    finally:
        driver.kill()
