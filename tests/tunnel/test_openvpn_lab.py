"""OpenVPN end to end in the lab: the service and the vaxo-connect driver in the client
namespace, real OpenVPN 2.6 servers in the server namespace."""

import os
import re
import signal
import stat
import subprocess
from pathlib import Path

import pytest

from openvpn_lab import ICMP_PROBE, ClientSide, Lab, has_tunnel_link, openvpn_pids, wait_process_end
from vaxo_testing import stays_false


# A local user's program that wants to be the first at the management port: it keeps trying
# until it gets in, then plays OpenVPN and prints what it was told.
SQUATTER = r"""
import os, socket, sys, time
os.setgroups([]); os.setresgid(65534, 65534, 65534); os.setresuid(65534, 65534, 65534)
deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    s = socket.socket(socket.AF_INET6)
    try:
        s.connect(("::1", 7505))
    except OSError:
        s.close(); time.sleep(0.002); continue
    print("connected", flush=True)
    s.settimeout(5)
    try:
        s.sendall(b"ENTER PASSWORD:")
        heard = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            heard += chunk
    except ConnectionResetError:
        pass
    except socket.timeout:
        print("left open", flush=True)
    print("heard %r" % heard, flush=True)
    sys.exit(0)
print("never connected", flush=True)
"""


@pytest.fixture(scope="module")
def lab():
    lab = Lab()
    yield lab
    lab.close()


@pytest.fixture
def client(lab):
    side = ClientSide(lab)
    side.start_daemon()
    yield side
    side.close()


def states(driver):
    return driver.events("state")


def secret_free(client, password):
    """Every file of the run and every log line, checked for the account password."""
    texts = ["\n".join(client.daemon.output.snapshot())]
    for top in (client.workspace.top,):
        for folder, _, files in os.walk(top):
            for name in files:
                path = os.path.join(folder, name)
                if name == "password" or not os.path.isfile(path) or os.path.islink(path):
                    continue
                try:
                    with open(path, "rb") as handle:
                        if password.encode() in handle.read():
                            return path
                except OSError:
                    pass
    return None if all(password not in text for text in texts) else "service output"


@pytest.mark.parametrize("kind,server,port,tunnel_net,extra", [
    ("udp", "LAB_SERVER_IP", "LAB_UDP_PORT", "10.8.0", []),
    ("tcp", "LAB_SERVER_IP", "LAB_TCP_PORT", "10.9.0", ["--tcp"]),
    ("special", "LAB_SPECIAL_SERVER_IP", "LAB_UDP_PORT", "10.10.0", []),
])
def test_connect_carries_traffic_and_disconnect_stops(lab, client, kind, server, port, tunnel_net, extra):
    password = lab.facts["LAB_PASSWORD"]
    driver = client.driver(password, "--server", lab.facts[server], "--port", lab.facts[port], *extra)
    try:
        driver.wait_event("state", "connected", timeout=40)
        assert states(driver) == ["prepare", "started", "connected"]
        assert driver.events("internal-ip")[-1].startswith(tunnel_net + ".")
        # Printed right after the state: the reader may not have it yet.
        driver.wait_event("dns", tunnel_net + ".1", timeout=5)
        assert driver.events("dns") == [tunnel_net + ".1"]
        # OpenVPN's "TUN/TAP device tun0 opened", mapped to the adapter's GUID name.
        devices = driver.events("device")
        assert len(devices) == 1 and re.fullmatch(r"\{[0-9A-F-]{36}\}", devices[0]), devices

        route = subprocess.run([*lab.in_client("ip", "route", "get", tunnel_net + ".1")], capture_output=True,
                               text=True, timeout=10).stdout
        assert "dev tun0" in route
        probe = subprocess.run(lab.in_client("/usr/bin/python3", "-c", ICMP_PROBE, tunnel_net + ".1"),
                               capture_output=True, text=True, timeout=15)
        assert probe.stdout.strip() == "reply", probe.stderr

        config_folder = client.workspace.root / "var/lib/VAXO/config"
        written = [p for p in config_folder.iterdir() if p.is_file()]
        # The configuration; the management password file went once the service had read it.
        assert len(written) == 1
        assert written[0].read_text().startswith("client\n")
        assert all(stat.S_IMODE(p.stat().st_mode) == 0o600 for p in written)

        driver.disconnect()
        assert driver.wait(timeout=30) == 0
        assert states(driver)[3:] == ["disconnecting", "disconnecting", "stopped"]
        client.daemon.output.wait_for(lambda line: "openvpn::FINISHED" in line, timeout=10)
        assert secret_free(client, password) is None
        assert password not in "\n".join(driver.log.snapshot() + driver.output.snapshot())
    finally:
        driver.kill()


def test_wrong_password_is_an_auth_error(lab, client):
    driver = client.driver("not-the-password", "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--timeout-ms", "30000")
    try:
        assert driver.wait(timeout=45) == 1
        assert "auth_error" in driver.events("monitor")
        # Refused credentials are an error; OpenVPN then leaves normally, which ends the attempt.
        assert states(driver) == ["prepare", "started", "error", "stopped"]
        assert "not-the-password" not in "\n".join(driver.log.snapshot())
    finally:
        driver.kill()


@pytest.fixture(params=["#vaxo;lab-user", ';vaxo "lab user" \\x'])
def odd_user(lab, request):
    """A second account on the lab's server whose name OpenVPN would read as a comment unquoted;
    the server's check compares the whole "name:password" line byte for byte."""
    name = request.param
    users = Path(lab.facts["LAB_STATE"]) / "users"
    original = users.read_bytes()
    users.write_bytes(original + f"{name}:{lab.facts['LAB_PASSWORD']}\n".encode())
    yield name
    users.write_bytes(original)


def test_user_name_starting_a_comment_reaches_the_server_as_typed(lab, client, odd_user):
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--timeout-ms", "20000", user=odd_user)
    try:
        driver.wait_event("state", "connected", timeout=30)
        assert states(driver) == ["prepare", "started", "connected"]
        driver.disconnect()
        assert driver.wait(timeout=30) == 0
    finally:
        driver.kill()


def test_user_name_openvpn_refuses_ends_the_attempt_in_error(lab, client):
    # OpenVPN takes at most 256 characters per word and answers "ERROR:" to a longer user name.
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--timeout-ms", "20000", user="u" * 300)
    try:
        driver.wait_event("state", "error", timeout=30)
        # OpenVPN is told to leave and does.
        client.daemon.output.wait_for(lambda line: "openvpn::FINISHED" in line, timeout=15)
        assert states(driver)[:3] == ["prepare", "started", "error"]
        assert "connected" not in states(driver)
        assert any("OpenVpnManager: OpenVPN did not take the user name: ERROR:" in line
                   for line in driver.log.snapshot())
    finally:
        driver.kill()


def test_server_that_does_not_answer_leaves_the_tunnel_reconnecting(lab, client):
    # Nothing listens for TCP on the special address: every attempt is refused.
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SPECIAL_SERVER_IP"], "--port",
                           lab.facts["LAB_TCP_PORT"], "--tcp")
    try:
        driver.wait_event("state", "reconnecting", timeout=40)
        assert "connected" not in states(driver)
        driver.disconnect()
        assert driver.wait(timeout=30) == 1
        assert states(driver)[-1] == "stopped"
    finally:
        driver.kill()


def test_disconnect_while_preparing_starts_no_tunnel(lab, client):
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--disconnect-on", "prepare")
    try:
        assert driver.wait(timeout=30) == 1
        assert states(driver) == ["prepare", "disconnecting", "stopped"]
        # Give a late kill reply the chance to start OpenVPN, which must not happen.
        assert stays_false(lambda: any("startvaxo" in line for line in client.daemon.output.snapshot()), 2)
        links = subprocess.run(lab.in_client("ip", "-o", "link"), capture_output=True, text=True,
                               timeout=10).stdout
        assert "tun0" not in links
    finally:
        driver.kill()


def test_local_user_first_at_the_management_port_hears_nothing(lab, client):
    squatter = subprocess.Popen(lab.in_client("/usr/bin/python3", "-c", SQUATTER), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
    password = lab.facts["LAB_PASSWORD"]
    driver = client.driver(password, "--server", lab.facts["LAB_SERVER_IP"], "--port", lab.facts["LAB_UDP_PORT"])
    try:
        driver.wait_event("state", "connected", timeout=40)
        out, _ = squatter.communicate(timeout=30)
        assert out.splitlines() == ["connected", "heard b''"]
        driver.disconnect()
        assert driver.wait(timeout=30) == 0
    finally:
        driver.kill()
        if squatter.poll() is None:
            squatter.kill()
            squatter.wait()


def test_service_stopped_while_connected_ends_the_tunnel(lab, client):
    # OpenVPN outlives the service. The driver says "stopped" when the service goes, and with no
    # service left to end the tunnel later it ends it itself, over the management line.
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--commands")
    try:
        driver.wait_event("ready", "service", timeout=30)
        driver.process.stdin.write(b"connect\n")
        driver.process.stdin.flush()
        driver.wait_event("state", "connected", timeout=40)
        (openvpn,) = openvpn_pids(lab)

        client.daemon.stop()
        driver.wait_event("state", "stopped", timeout=30)
        wait_process_end(openvpn)
        assert not has_tunnel_link(lab)
        assert any("OpenVpnManager: Send SIGTERM to openvpn" in line for line in driver.log.snapshot())
        driver.process.stdin.write(b"quit\n")
        driver.process.stdin.flush()
        assert driver.wait(timeout=30) == 0
        assert states(driver)[-1] == "stopped"
    finally:
        driver.kill()
        for pid in openvpn_pids(lab):
            os.kill(pid, signal.SIGKILL)
