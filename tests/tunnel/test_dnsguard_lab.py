"""The DNS-leak guard around a real OpenVPN connection in the lab: the service and the driver in
the client namespace, the real dnskeeper in the program folder, the resolver file of the client's
system root as the oracle."""

import hashlib
import os
import signal
import subprocess
from pathlib import Path

import pytest

from openvpn_lab import ClientSide, Lab
from vaxo_testing import BIN_DIR, Daemon, wait_until

ORIGINAL = b"# the lab's resolver\nsearch lab.example\nnameserver 198.18.0.1\noptions edns0 timeout:2\n"
GUARD = ["--dns-guard", "--dns-guard-tick-ms", "100"]


@pytest.fixture(autouse=True)
def host_resolver_untouched():
    """The lab's client namespace has no resolver file of its own: the machine's must stay as it was."""
    def identity():
        info = os.stat("/etc/resolv.conf")
        return hashlib.sha256(Path("/etc/resolv.conf").read_bytes()).hexdigest(), info.st_ino, info.st_mtime_ns
    before = identity()
    yield
    assert identity() == before


@pytest.fixture(scope="module")
def lab():
    lab = Lab()
    yield lab
    lab.close()


@pytest.fixture
def client(lab):
    side = ClientSide(lab)
    side.workspace.add_program(BIN_DIR / "dnskeeper")
    resolver = side.workspace.root / "etc/resolv.conf"
    resolver.parent.mkdir(parents=True)
    resolver.write_bytes(ORIGINAL)
    side.start_daemon()
    yield side
    side.close()
    end_openvpn(lab)


def end_openvpn(lab):
    """OpenVPN outlives a driver killed on purpose; it is ended with the test."""
    pids = subprocess.run(["/usr/sbin/ip", "netns", "pids", lab.client_ns], capture_output=True, text=True,
                          timeout=10).stdout.split()
    for pid in pids:
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "openvpn":
                os.kill(int(pid), signal.SIGTERM)
        except OSError:
            pass


def resolver(client):
    return client.workspace.root / "etc/resolv.conf"


def saved(client):
    return client.workspace.root / "var/lib/dnskeeper/VAXO-DNS.ini"


def names(client, server):
    return lambda: f"nameserver {server}\n".encode() in resolver(client).read_bytes()


def connect_guarded(lab, client):
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], *GUARD)
    driver.wait_event("state", "connected", timeout=40)
    driver.wait_event("dns", "10.8.0.1", timeout=5)
    # The VPN's server replaces the user's, and what it replaced is saved.
    wait_until(names(client, "10.8.0.1"), what="the VPN's DNS server in the resolver file")
    wait_until(saved(client).exists, what="VAXO-DNS.ini")
    driver.wait_event("dns-guard", "true", timeout=10)
    text = resolver(client).read_bytes()
    assert b"198.18.0.1" not in text
    assert b"search lab.example\n" in text and b"options edns0 timeout:2\n" in text
    return driver


def test_guard_keeps_the_vpn_server_while_connected_and_restores_on_disconnect(lab, client):
    driver = connect_guarded(lab, client)
    try:
        # Another program writes its own server while connected: within the guard's cycle the
        # VPN's is back.
        resolver(client).write_bytes(b"nameserver 198.18.0.1\n")
        wait_until(names(client, "10.8.0.1"), timeout=10, what="the reset")
        assert b"198.18.0.1" not in resolver(client).read_bytes()

        driver.disconnect()
        assert driver.wait(timeout=40) == 0
        assert driver.events("dns-restore") == ["0"]
        assert resolver(client).read_bytes() == ORIGINAL
        assert not saved(client).exists()
    finally:
        driver.kill()


def test_driver_killed_while_connected_is_undone_by_the_next_service_start(lab, client):
    driver = connect_guarded(lab, client)
    driver.kill()
    assert names(client, "10.8.0.1")() and saved(client).exists()

    client.daemon.stop(timeout=10)
    client.daemon = Daemon(client.workspace, prefix=lab.in_client())
    client.daemon.wait_listening(timeout=15)
    client.daemon.wait_message("Found DNS config")
    wait_until(lambda: not saved(client).exists(), what="VAXO-DNS.ini removed")
    assert resolver(client).read_bytes() == ORIGINAL
