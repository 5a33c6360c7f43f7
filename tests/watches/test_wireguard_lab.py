"""WireGuard end to end in the lab: vaxo-connect registers a fresh key with the web API double
(which makes it a peer of the lab's WireGuard server), the real service starts the real wg-pilot,
whose status lines drive the connection; the private key stays in the credential store."""

import json
import os
import re
import stat
import struct
import subprocess
from pathlib import Path

import pytest

from vaxo_testing import wait_until
from wireguard_lab import Lab, WireGuardClient

RECORD = struct.Struct(">i9qi")
# Where wg-pilot, run by the service as root, keeps its copy of the configuration: below the
# service's home (the test service's own).
PILOT_COPIES = Path(".config/VAXO/client/config")


@pytest.fixture(scope="module")
def lab():
    lab = Lab("g")
    yield lab
    lab.close()


@pytest.fixture
def client(lab):
    side = WireGuardClient(lab)
    side.start_daemon()
    yield side
    side.close()


def refusals(driver):
    return [line for line in driver.log.snapshot() if "WireGuardManager: Refused a status datagram from" in line]


def files_holding(top, secret):
    """Every file under `top` whose bytes hold `secret`, with its mode."""
    found = []
    for folder, _, names in os.walk(top):
        for name in names:
            path = Path(folder, name)
            if path.is_symlink() or not path.is_file():
                continue
            try:
                if secret.encode() in path.read_bytes():
                    found.append((path, stat.S_IMODE(path.stat().st_mode)))
            except OSError:
                pass
    return found


def command_lines_holding(secret):
    hits = []
    for cmdline in Path("/proc").glob("[0-9]*/cmdline"):
        try:
            if secret.encode() in cmdline.read_bytes():
                hits.append(cmdline)
        except OSError:
            pass
    return hits


def read_ring(path):
    data = Path(path).read_bytes()
    counter = struct.unpack(">q", data[:8])[0]
    records = [RECORD.unpack_from(data, 8 + i * RECORD.size) for i in range(len(data[8:]) // RECORD.size)]
    return counter, records


def connect(driver):
    """Asks the driver to connect once it has the service, and waits until it has."""
    driver.wait_event("ready", "service", timeout=30)
    driver.process.stdin.write(b"connect\n")
    driver.process.stdin.flush()
    driver.wait_event("state", "connected", timeout=60)


def test_a_registered_key_carries_traffic_through_wg_vaxo_and_disconnect_removes_it(lab, client):
    facts = lab.facts
    driver = client.driver("--commands")
    try:
        connect(driver)
        assert driver.events("state") == ["prepare", "started", "connected"]
        assert driver.events("key")[:2] == ["register 0", "registered 0 1"]
        driver.log.wait_for(lambda line: "WireguardManager: Received CONNECTED state" in line, timeout=10)

        # The key the double registered is the pair's public half, and a peer of the lab server.
        private_key = client.keyring.lookup("wg_priv")
        assert private_key and len(private_key) == 44
        public_key = subprocess.run(["wg", "pubkey"], input=private_key + "\n", capture_output=True, text=True,
                                    check=True).stdout.strip()
        keys = json.loads(Path(facts["LAB_WEBAPI_DIR"], "keys.json").read_text())
        assert [entry["key"] for entry in keys.values()] == [public_key]
        peers = lab.wg("show", facts["LAB_WG_INTERFACE"], "peers").split()
        assert public_key in peers

        # Traffic to the server's tunnel address goes through wg-vaxo and reaches the server.
        route = subprocess.run(lab.in_client("ip", "-o", "route", "get", facts["LAB_WG_SERVER_TUNNEL"]),
                               capture_output=True, text=True, check=True).stdout
        assert "dev wg-vaxo" in route
        assert client.echo_through(facts["LAB_WG_SERVER_TUNNEL"])
        transfer = lab.wg("show", facts["LAB_WG_INTERFACE"], "transfer").split()
        assert transfer[0] == public_key and int(transfer[1]) > 0 and int(transfer[2]) > 0
        # The gateway before the tunnel, from the system's route toward the internet.
        driver.wait_event("route-gateway", facts["LAB_SERVER_IP"], timeout=10)

        # The private key is on no command line while the tunnel runs, and in no file anyone
        # but its owner may read (the configuration and the service's copy of it).
        assert command_lines_holding(private_key) == []
        holders = files_holding(client.workspace.top, private_key)
        assert holders and all(mode & 0o077 == 0 for _, mode in holders), holders
        # wg-pilot's own copy, in the application data of the user it runs as (root), went once
        # the tunnel service had read it.
        copies = client.workspace.service_home / PILOT_COPIES
        assert files_holding(copies, private_key) == []
        assert stat.S_IMODE(copies.stat().st_mode) == 0o700

        # Lines from another user's socket change nothing.
        client.send_status(">DISCONNECTED:")
        client.send_status(">ERROR:")
        driver.log.wait_for(lambda line: len(refusals(driver)) >= 2, timeout=10)
        assert driver.events("state")[-1] == "connected"
        # The speed while connected, every two seconds of counts.
        driver.output.wait_for(lambda line: line.split(" ")[1:2] == ["speed"], timeout=10)

        driver.process.stdin.write(b"disconnect\n")
        driver.process.stdin.flush()
        driver.wait_event("state", "stopped", timeout=30)
        # "stopped" comes with the end of the tunnel's controller, which the service's `terminate`
        # ends before it removes the tunnel.
        wait_until(lambda: not client.link_exists(), 30)
        assert driver.events("state")[3:] and driver.events("state")[-1] == "stopped"

        # The listener of the ended attempt still hears: a forged "connected" must not revive it.
        client.send_status(">CONNECTED:")
        driver.log.wait_for(lambda line: len(refusals(driver)) >= 3, timeout=10)
        driver.process.stdin.write(b"quit\n")
        driver.process.stdin.flush()
        assert driver.wait(timeout=30) == 0
    finally:
        driver.kill()
    assert driver.events("state").count("connected") == 1

    # Nothing of the private key is left behind: not in a log, the settings or any file.
    logs = "\n".join(driver.log.snapshot() + driver.output.snapshot() + client.daemon.output.snapshot())
    assert private_key not in logs
    assert files_holding(client.workspace.top, private_key) == []
    assert files_holding(client.workspace.service_home / PILOT_COPIES, private_key) == []

    # The statistics files of the run: their format, and the session's traffic in them.
    folder = Path(driver.events("statistics")[0])
    assert (folder / "statistics.speed").stat().st_size == 48008
    assert (folder / "statistics.day").stat().st_size == 115208
    counter, records = read_ring(folder / "statistics.speed")
    assert len(records) == 600 and counter > 0
    session_records = [r for r in records if r[0] != 0]
    assert session_records and max(r[1] for r in session_records) > 0 and max(r[2] for r in session_records) > 0
    received, sent = map(int, driver.events("traffic")[0].split())
    assert received > 0 and sent > 0, "\n".join(driver.log.snapshot()[-80:])
    assert all(int(n) >= 0 for n in driver.events("speed-history")[0].split())


def test_a_service_stop_while_connected_leaves_no_copy_of_the_key_to_wg_pilot(lab, client):
    # The tunnel and its controller outlive the service; what the controller needed the key for
    # is done, so no copy of it waits on disk for the next service to end the controller.
    driver = client.driver("--commands")
    try:
        connect(driver)
        private_key = client.keyring.lookup("wg_priv")
        client.daemon.stop(timeout=15)
        assert client.link_exists()
        assert files_holding(client.workspace.service_home / PILOT_COPIES, private_key) == []
        # The next service ends the controller first, with its tunnel.
        client.end_controllers()
        assert not client.link_exists()
    finally:
        driver.kill()
