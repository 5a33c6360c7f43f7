"""shutwall in a client namespace with a VPN adapter: what it prints, what traffic it lets
through while enabled (the tunnel's own flow too, however conntrack came to know it), and that
its removal opens everything again."""

import os
import re
import subprocess
import sys

import pytest

from shutwall_lab import (CLIENT, CLIENT_MATRIX, ENABLE, INTERNET, NFT, ROWS, SERVER_MATRIX, TUNNEL_MATRIX, VPN_SERVER,
                          Lab, mismatches, run_matrix)
from vaxo_testing import bound

ALL_ROWS = CLIENT_MATRIX + TUNNEL_MATRIX + SERVER_MATRIX


@pytest.fixture(scope="module")
def lab():
    lab = Lab("t")
    yield lab
    lab.close()


def deleting_lines(stdout):
    return [m.group(1) for m in re.finditer(r"^Filter: Deleting '(.*)'$", stdout, re.M)]


def test_enable_blocks_all_but_the_allowed_traffic_and_removal_opens_it_again(clean):
    lab = clean
    assert mismatches(run_matrix(lab, CLIENT_MATRIX + TUNNEL_MATRIX, SERVER_MATRIX, enabled=False), ALL_ROWS,
                      enabled=False) == {}
    flow = lab.hold(INTERNET)
    try:
        assert flow.stdout.readline().strip() == "open"

        result = lab.shutwall(*ENABLE)
        assert result.returncode == 0, result.stdout + result.stderr
        out = result.stdout.splitlines()
        assert f"Allow FWPM_CONDITION_IP_LOCAL_INTERFACE: {lab.link_index('vpn0')}" in out
        assert out[-1] == "WFP: Transaction done"
        assert "WFP: Transaction started" in out and "WFP: Install configuration" in out
        assert "\tServer IPv4 address: 192.0.2.7" in out
        assert "\t *Found TUN/TAP/WG adapter: vpn0" in out
        assert out.count("Filter: Traffic DENIED through 'VAXO: disable networks (IPv4)'") == 2
        assert out.count("Filter: Traffic PERMITTED through 'VAXO: allow VPN tunnel (IPv6)'") == 2
        assert "Filter: Traffic PERMITTED through 'VAXO filter: allow outbound DHCP response (IPv4)'" in out
        err = result.stderr.splitlines()
        assert err == ["WFP: Engine opened", "SubLayer: Deleted success", "Provider: Deleted success",
                       "WFP: Engine closed", "WFP: Engine opened", "Provider: Installed success",
                       "SubLayer: Installed success", "WFP: Engine closed"]

        assert mismatches(run_matrix(lab, CLIENT_MATRIX + TUNNEL_MATRIX, SERVER_MATRIX), ALL_ROWS, enabled=True) == {}

        # A flow opened before the kill switch does not keep passing.
        flow.stdin.write("\n")
        flow.stdin.flush()
        assert flow.stdout.readline().strip() in ("timeout", "EPERM")
    finally:
        flow.kill()
        flow.wait()

    removal = lab.shutwall()
    assert removal.returncode == 0, removal.stdout + removal.stderr
    assert deleting_lines(removal.stdout) == ROWS
    assert "SubLayer: Deleted success" in removal.stderr.splitlines()
    assert "Provider: Deleted success" in removal.stderr.splitlines()
    assert "vaxo_shutwall" not in lab.ruleset()
    assert mismatches(run_matrix(lab, CLIENT_MATRIX + TUNNEL_MATRIX, SERVER_MATRIX, enabled=False), ALL_ROWS,
                      enabled=False) == {}

    again = lab.shutwall()
    assert again.returncode == 0, again.stdout + again.stderr
    assert deleting_lines(again.stdout) == ROWS


def test_enable_twice_keeps_each_filter_once_per_chain(clean):
    lab = clean
    for _ in range(2):
        result = lab.shutwall(*ENABLE)
        assert result.returncode == 0, result.stdout + result.stderr
    chains = {}
    chain = None
    for line in lab.ruleset().splitlines():
        if line.strip().startswith("chain "):
            chain = line.split()[1]
        key = re.search(r'comment "(\{[0-9A-F-]{36}\}) w', line)
        if key:
            chains.setdefault(chain, []).append(key.group(1))
    assert sorted(chains) == ["accept_in", "accept_out", "connect_in", "connect_out", "forward_accept_in",
                              "forward_accept_out", "forward_connect_in", "forward_connect_out"]
    for name, keys in chains.items():
        assert len(keys) == len(set(keys)), name
    # rows 1-16 and 20-23 in two chains each, rows 1-4 and 9-16 in two more for routed traffic, and
    # the connect layer's nine permits in the two accept chains for the flows they cover
    assert sum(len(keys) for keys in chains.values()) == 40 + 24 + 18


def test_ipv6_argument_still_installs_the_whole_set(clean):
    lab = clean
    result = lab.shutwall("ipv6", "enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "\tProto: IPv6" in result.stdout.splitlines()
    ruleset = lab.ruleset()
    assert "VAXO: disable networks (IPv4)" in ruleset and "VAXO: disable networks (IPv6)" in ruleset
    assert "ip daddr 192.0.2.7 accept" in ruleset


def test_enable_with_a_capital_letter_only_removes(clean):
    lab = clean
    assert lab.shutwall(*ENABLE).returncode == 0
    result = lab.shutwall("ipv6", "Enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1")
    assert result.returncode == 0
    out = result.stdout.splitlines()
    assert "\tAction: disable" in out and "\tServer IPv4 address: " in out
    assert "WFP: Transaction started" not in out
    assert "vaxo_shutwall" not in lab.ruleset()


@pytest.mark.parametrize("server", ["", "not-an-address", '192.0.2.7" ; flush ruleset ; "'])
def test_server_address_that_does_not_parse_gives_zero(clean, server):
    lab = clean
    result = lab.shutwall("all", "enable", "shutwall", server, "0.0.0.0", "-1")
    assert result.returncode == 0, result.stdout + result.stderr
    ruleset = lab.ruleset()
    assert "ip daddr 0.0.0.0 accept" in ruleset
    assert "flush" not in ruleset


def test_an_argument_is_printed_on_one_line(clean):
    lab = clean
    result = lab.shutwall("all", "enable", "shutwall", "192.0.2.7\n\tAction: disable\x1b[2K\\", "0.0.0.0", "-1")
    assert result.returncode == 0, result.stdout + result.stderr
    out = result.stdout.splitlines()
    assert "\tServer IPv4 address: 192.0.2.7\\n\\tAction: disable\\x1b[2K\\\\" in out
    assert [line for line in out if line.startswith("\tAction:")] == ["\tAction: enable"]
    assert "ip daddr 0.0.0.0 accept" in lab.ruleset()


@pytest.mark.parametrize("count", [1, 5, 7])
def test_wrong_argument_count_changes_nothing(clean, count):
    lab = clean
    assert lab.shutwall(*ENABLE).returncode == 0
    before = lab.ruleset()
    result = lab.shutwall(*(ENABLE + ["extra"])[:count])
    assert result.returncode == 255
    assert result.stderr.splitlines() == ["Wrong configuration:"]
    assert "Current configuration:" in result.stdout
    assert lab.ruleset() == before


# The VPN server's side of a flow with the client: it sends every 50 ms and prints each datagram
# it hears back.
RELAY_SENDER = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 9929))
s.setblocking(False)
while True:
    s.sendto(b"relay", (sys.argv[2], int(sys.argv[3])))
    try:
        while True:
            s.recv(100)
            print("heard", flush=True)
    except BlockingIOError:
        pass
    time.sleep(0.05)
"""

# The client's side, by line: "recv" drops what waits and waits for the next datagram ("got" or
# the error), "send" sends one ("sent" or the error).
RELAY_CLIENT = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], int(sys.argv[2])))
s.connect((sys.argv[3], 9929))
for line in sys.stdin:
    try:
        if line.strip() == "recv":
            s.setblocking(False)
            try:
                while True:
                    s.recv(100)
            except BlockingIOError:
                pass
            s.settimeout(float(sys.argv[4]))
            s.recv(100)
            print("got", flush=True)
        else:
            s.send(b"client")
            print("sent", flush=True)
    except OSError as error:
        print(type(error).__name__, flush=True)
"""


def test_a_tunnel_flow_that_conntrack_began_with_the_servers_packet_goes_on(clean):
    """Conntrack names a flow's opener by the first packet it tracks. The tunnel's flow is under
    way as the kill switch comes up, and a server packet that arrives while the switch's own
    table is being put in place is tracked, and let through, as the server's: the flow then
    counted as opened by the server, and the switch blocked the tunnel it was meant to keep."""
    lab = clean
    port = 47624
    # Tracking without filtering, as in that moment: the server's packet comes first.
    tracking = lab.client.run(NFT, "add table inet vxtrack { chain input { type filter hook input priority -10 ; "
                                   "ct state new counter ; } ; }")
    assert tracking.returncode == 0, tracking.stderr
    sender = subprocess.Popen(lab.server.exec_args(sys.executable, "-c", RELAY_SENDER, VPN_SERVER, CLIENT, port),
                              stdout=subprocess.PIPE, text=True)
    client = subprocess.Popen(lab.client.exec_args(sys.executable, "-c", RELAY_CLIENT, CLIENT, port, VPN_SERVER,
                                                   bound(5)),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(word):
        client.stdin.write(word + "\n")
        client.stdin.flush()
        return client.stdout.readline().strip()

    try:
        assert ask("recv") == "got"
        assert ask("send") == "sent"
        assert sender.stdout.readline().strip() == "heard"
        tracked = lab.client.run("cat", "/proc/net/nf_conntrack").stdout
        assert f"src={VPN_SERVER} dst={CLIENT} sport=9929 dport={port}" in tracked, tracked

        result = lab.shutwall(*ENABLE)
        assert result.returncode == 0, result.stdout + result.stderr
        lab.client.run(NFT, "delete table inet vxtrack")
        # Both ways, as before.
        assert ask("recv") == "got"
        assert ask("send") == "sent"
        assert sender.stdout.readline().strip() == "heard"
    finally:
        lab.client.run(NFT, "delete table inet vxtrack")
        for process in (client, sender):
            process.kill()
            process.wait()
