"""Enabling the kill switch while it is on (the GUI does so on every connect) replaces the filter
set in one kernel transaction: no packet leaves between the old set and the new one."""

import json
import re
import subprocess
import sys

import pytest

from shutwall_lab import ENABLE, HERE, INTERNET, INTERNET6, NFT, PORT, Lab, generations_by, outbound, run_watched

RUNS = 5


@pytest.fixture(scope="module")
def lab():
    lab = Lab("r")
    yield lab
    lab.close()


def test_enabling_again_is_one_kernel_transaction(clean):
    lab = clean
    first = lab.shutwall(*ENABLE)
    assert first.returncode == 0, first.stdout + first.stderr
    again, lines = run_watched(lab, *ENABLE)
    assert again.returncode == 0, again.stdout + again.stderr
    assert len(generations_by(lines, "shutwall")) == 1, "\n".join(lines)
    # That one transaction takes the old table away and builds the new one.
    assert "delete table inet vaxo_shutwall" in lines
    assert lines.index("delete table inet vaxo_shutwall") < lines.index(
        next(line for line in lines if line.startswith("add table inet vaxo_shutwall")))

    # What it prints is still the removal, then the installation.
    out = again.stdout.splitlines()
    assert out.index("Filter: Deleting 'VAXO filter: allow outbound DHCP response (IPv4)'") < out.index(
        "WFP: Transaction started")
    assert out[-1] == "WFP: Transaction done"
    assert again.stderr.splitlines() == first.stderr.splitlines() == [
        "WFP: Engine opened", "SubLayer: Deleted success", "Provider: Deleted success", "WFP: Engine closed",
        "WFP: Engine opened", "Provider: Installed success", "SubLayer: Installed success", "WFP: Engine closed"]

    # The same set as an enable from nothing gives.
    replaced = lab.ruleset()
    assert lab.shutwall().returncode == 0
    assert lab.shutwall(*ENABLE).returncode == 0
    assert lab.ruleset() == replaced


def udp_counter(namespace, port):
    """Counts, in the peer's namespace, the UDP datagrams that arrive for `port`."""
    table = ("add table inet vaxo_count\ndelete table inet vaxo_count\n"
             "add table inet vaxo_count\n"
             "add chain inet vaxo_count input { type filter hook input priority -300 ; policy accept ; }\n"
             f"add rule inet vaxo_count input udp dport {port} counter\n")
    subprocess.run(namespace.exec_args(NFT, "-f", "-"), input=table, text=True, check=True, capture_output=True)

    def count():
        listing = namespace.run(NFT, "list", "table", "inet", "vaxo_count").stdout
        return int(re.search(r"counter packets (\d+)", listing).group(1))

    return count


def test_no_packet_leaves_while_the_kill_switch_is_enabled_again(clean):
    lab = clean
    arrived = udp_counter(lab.server, PORT)
    first = lab.shutwall(*ENABLE)
    assert first.returncode == 0, first.stdout + first.stderr

    stream = subprocess.Popen(lab.client.exec_args(sys.executable, HERE / "probe.py", "stream", PORT, INTERNET, INTERNET6),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        assert stream.stdout.readline().strip() == "sending"
        for _ in range(RUNS):
            result = lab.shutwall(*ENABLE)
            assert result.returncode == 0, result.stdout + result.stderr
        stream.stdin.close()
        counts = json.loads(stream.stdout.readline())
    finally:
        stream.kill()
        stream.wait()
    assert counts.get("sent", 0) == 0 and arrived() == 0, counts
    assert counts["EPERM"] == 2 * counts["rounds"]

    # The counter sees what does get through: with the kill switch off, one datagram per family.
    assert lab.shutwall().returncode == 0
    assert lab.probe(lab.client, [outbound("udp", INTERNET), outbound("udp", INTERNET6)]) == ["ok", "ok"]
    assert arrived() == 2
