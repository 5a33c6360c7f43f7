"""The reconnect watch with the real service and OpenVPN in the lab: OpenVPN is made to reconnect
(SIGUSR1, as on a network change); the driver's echoes to the server then decide between an
immediate soft reset and a "pingfail" for the pages. The watch's long waits are shortened."""

import os
import signal
import subprocess
from pathlib import Path

import pytest

from openvpn_lab import ClientSide, Lab

ECHO_TIMEOUT_MS = 300
NETWORK_TIMEOUT_MS = 1500


@pytest.fixture(scope="module")
def lab():
    lab = Lab("r")
    yield lab
    lab.close()


@pytest.fixture
def client(lab):
    side = ClientSide(lab)
    side.start_daemon()
    yield side
    side.close()


def client_openvpn(lab):
    """The OpenVPN that the service started in the client namespace."""
    pids = subprocess.run(["ip", "netns", "pids", lab.client_ns], capture_output=True, text=True,
                          check=True).stdout.split()
    found = [int(pid) for pid in pids if os.path.realpath(f"/proc/{pid}/exe") == "/usr/sbin/openvpn"]
    assert len(found) == 1, found
    return found[0]


@pytest.fixture
def silent_server(lab):
    """The server neither answers the client's echoes nor hears its OpenVPN while it is active."""
    table = "vaxowatch"

    def block():
        client_ip = lab.facts["LAB_CLIENT_IP"]
        rules = (f"table inet {table} {{\n  chain input {{\n    type filter hook input priority -10; policy accept;\n"
                 f"    ip saddr {client_ip} icmp type echo-request drop\n"
                 f"    ip saddr {client_ip} udp dport {lab.facts['LAB_UDP_PORT']} drop\n  }}\n}}\n")
        subprocess.run(["ip", "netns", "exec", lab.facts["LAB_SERVER_NS"], "nft", "-f", "-"], input=rules, text=True,
                       check=True)

    def unblock():
        subprocess.run(["ip", "netns", "exec", lab.facts["LAB_SERVER_NS"], "nft", "delete", "table", "inet", table],
                       capture_output=True)

    yield block, unblock
    unblock()


def logged(driver, text):
    return [line for line in driver.log.snapshot() if text in line]


def connect(lab, client):
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--echo-timeout-ms", str(ECHO_TIMEOUT_MS),
                           "--network-timeout-ms", str(NETWORK_TIMEOUT_MS))
    driver.wait_event("state", "connected", timeout=40)
    return driver


def wait_connected_again(driver, timeout=40):
    driver.output.wait_for(lambda line: line.split(" ")[1:] == ["state", "connected"]
                           and driver.events("state").count("connected") >= 2, timeout)


def test_a_server_that_answers_gets_exactly_one_soft_reset(lab, client):
    driver = connect(lab, client)
    try:
        os.kill(client_openvpn(lab), signal.SIGUSR1)
        driver.wait_event("state", "reconnecting", timeout=20)
        driver.log.wait_for(lambda line: "VaxoProcess: Software reset" in line, timeout=20)
        wait_connected_again(driver)
        assert len(logged(driver, "VaxoProcess: network is available again, trying to restart")) == 1
        assert len(logged(driver, "VaxoProcess: Software reset")) == 1
        assert "pingfail" not in driver.events("state")
        # UDP: OpenVPN was told SIGHUP over its management line, once.
        log = Path(client.tunnel_log).read_text(errors="replace")
        assert log.count("MANAGEMENT: CMD 'signal SIGHUP'") == 1, log[-3000:]
        assert "MANAGEMENT: CMD 'signal SIGUSR1'" not in log
        driver.disconnect()
        assert driver.wait(timeout=30) == 0
    finally:
        driver.kill()
    assert driver.events("state")[-1] == "stopped"


def test_a_silent_server_gives_one_pingfail_and_resets_at_every_timeout(lab, client, silent_server):
    block, unblock = silent_server
    driver = connect(lab, client)
    try:
        block()
        os.kill(client_openvpn(lab), signal.SIGUSR1)
        driver.wait_event("state", "reconnecting", timeout=20)
        # Several echoes fail, and the network timeout resets OpenVPN more than once.
        driver.log.wait_for(lambda line: len(logged(driver, "Ping: Process finished, status false")) >= 4
                            and len(logged(driver, "VaxoProcess: Software reset")) >= 2, timeout=30)
        assert driver.events("state").count("pingfail") == 1
        assert len(logged(driver, "VaxoProcess: Pingfail event already sent to front-end, skipping...")) >= 3
        assert len(logged(driver, "VaxoProcess: network timeout (network connection is unavailable still)")) >= 2
        assert not logged(driver, "VaxoProcess: network is available again")
        unblock()
        wait_connected_again(driver)
        assert driver.events("state").count("pingfail") == 1
        driver.disconnect()
        assert driver.wait(timeout=30) == 0
    finally:
        driver.kill()
