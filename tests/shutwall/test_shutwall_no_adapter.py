"""shutwall where no VPN adapter exists, run without root rights, and two runs at once."""

import fcntl
import os
import shutil
import subprocess
import time

import pytest

from shutwall_lab import (CLIENT_MATRIX, ENABLE, SERVER_MATRIX, SHUTWALL, TUNNEL_PEER, Lab, mismatches, outbound,
                          run_matrix)


@pytest.fixture(scope="module")
def lab():
    lab = Lab("n", with_tun=False)
    yield lab
    lab.close()


def test_without_a_vpn_adapter_the_tunnel_rows_are_left_out(clean):
    lab = clean
    result = lab.shutwall(*ENABLE)
    assert result.returncode == 0, result.stdout + result.stderr
    out = result.stdout.splitlines()
    assert not any(line.startswith("Allow FWPM_CONDITION_IP_LOCAL_INTERFACE") for line in out)
    assert "No VPN adapter found: VPN tunnel filters not installed" in out
    assert not any(line.startswith("Filter: Traffic") and "allow VPN tunnel" in line for line in out)
    assert "Filter: Traffic PERMITTED through 'VAXO: allow VPN relay (IPv4)'" in out
    assert out[-1] == "WFP: Transaction done"
    ruleset = lab.ruleset()
    assert "allow VPN tunnel" not in ruleset
    assert " oif " not in ruleset.replace('oif "lo"', "")
    # Traffic through no interface but loopback, the LAN and towards the VPN server.
    rows = CLIENT_MATRIX + [("unrouted tunnel peer", outbound("udp", TUNNEL_PEER), False)]
    assert mismatches(run_matrix(lab, rows, SERVER_MATRIX), rows + SERVER_MATRIX, enabled=True) == {}


@pytest.fixture()
def unprivileged(tmp_path):
    """shutwall copied where an unprivileged user may run it."""
    folder = tmp_path / "bin"
    folder.mkdir()
    program = folder / "shutwall"
    shutil.copy2(SHUTWALL, program)
    for path in (tmp_path, folder, program):
        path.chmod(0o755)
    return program


@pytest.mark.parametrize("arguments", [[], ENABLE])
def test_without_root_rights_the_engine_does_not_open(clean, unprivileged, arguments):
    lab = clean
    assert lab.shutwall(*ENABLE).returncode == 0
    before = lab.ruleset()
    result = lab.shutwall(*arguments, program=unprivileged,
                          prefix=("/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
    assert result.returncode == 1, result.stdout + result.stderr
    assert "WFP: Cannot open WFP engine" in result.stderr.splitlines()
    assert "Error deleting Filter VAXO: disable networks (IPv4) (FwpmFilterDeleteByKey) : 9" in result.stdout
    assert "WFP: Transaction started" not in result.stdout
    assert lab.ruleset() == before


def test_a_second_run_waits_for_the_first(clean):
    lab = clean
    lock_path = lab.root / "run" / "shutwall.lock"
    lock_path.parent.mkdir(parents=True, exist_ok=True)
    fd = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        waiting = subprocess.Popen(lab.client.exec_args(SHUTWALL, *ENABLE), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=lab.env, text=True)
        try:
            time.sleep(0.5)
            assert waiting.poll() is None, "shutwall ran while another run held the lock"
            assert "vaxo_shutwall" not in lab.ruleset()
            fcntl.flock(fd, fcntl.LOCK_UN)
            out, err = waiting.communicate(timeout=20)
        finally:
            if waiting.poll() is None:
                waiting.kill()
                waiting.wait()
        assert waiting.returncode == 0, out + err
        assert out.splitlines()[-1] == "WFP: Transaction done"
    finally:
        os.close(fd)
    assert (lock_path.stat().st_mode & 0o777) == 0o600
