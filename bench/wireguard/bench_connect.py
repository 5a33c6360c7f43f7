"""Time from the connect request to the first packet through a WireGuard tunnel made with the
service, wg-pilot and vaxo-connect (its key registered once before the runs), against the floor:
the same tunnel made by hand in the same namespace with wireguard-go, wg setconf and ip. Both in
the lab's client namespace against the lab's WireGuard server; the first packet is a UDP echo
from the server's tunnel address, tried every 2 ms. The two are taken in turns, and both are
started by a process already in the namespace (the driver, and a starter made once for the
tunnel by hand), so neither pays for entering it; prints both medians and their ratio.

    bench_connect.py [--runs N]

Both roads keep their WireGuard control sockets in the client's own folder (the machine's
/var/run/wireguard is left alone), so the benchmark runs beside the tests.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "watches"))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from namespace_starter import NamespaceStarter  # noqa: E402
from wireguard_lab import Lab, WireGuardClient  # noqa: E402

ECHO_PORT = 7001

# Answers every datagram on the server's tunnel address.
ECHO_SERVER = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], int(sys.argv[2])))
print("ready", flush=True)
while True:
    data, peer = s.recvfrom(2048)
    s.sendto(data, peer)
"""

# Says "ready", then tries a datagram every 2 ms until one is answered; prints the monotonic
# time of the answer (the clock is the machine's, shared with the caller).
FIRST_PACKET = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.002)
print("ready", flush=True)
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    try:
        s.sendto(b"x", (sys.argv[1], int(sys.argv[2])))
        s.recvfrom(100)
        print(time.monotonic(), flush=True)
        sys.exit(0)
    except OSError:
        pass
sys.exit(1)
"""


def wait_until_wireguard_go_left(client):
    """wireguard-go leaves once its device is gone, taking its control socket along (from the
    client's WireGuard socket folder, which both roads use)."""
    deadline = time.monotonic() + 10
    while (client.workspace.wireguard_run / "wg-vaxo.sock").exists() and time.monotonic() < deadline:
        time.sleep(0.005)


class FirstPacket:
    def __init__(self, lab, address):
        self.process = subprocess.Popen(lab.in_client(sys.executable, "-u", "-c", FIRST_PACKET, address, ECHO_PORT),
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def arrival(self):
        line = self.process.stdout.readline().strip()
        assert self.process.wait(timeout=30) == 0, "no packet came through the tunnel"
        return float(line)


class ThroughService:
    """vaxo-connect driven over its command input: connect, first packet, disconnect."""

    def __init__(self, lab, client):
        self.lab = lab
        self.client = client
        self.driver = client.driver("--commands")
        self.driver.wait_event("ready", "service", timeout=30)

    def command(self, line):
        self.driver.process.stdin.write(line)
        self.driver.process.stdin.flush()

    def round(self):
        driver = self.driver
        probe = FirstPacket(self.lab, self.lab.facts["LAB_WG_SERVER_TUNNEL"])
        connected = driver.events("state").count("connected")
        started = time.monotonic()
        self.command(b"connect\n")
        arrival = probe.arrival()
        driver.output.wait_for(lambda line: driver.events("state").count("connected") > connected, timeout=30)
        stopped = driver.events("state").count("stopped")
        self.command(b"disconnect\n")
        driver.output.wait_for(lambda line: driver.events("state").count("stopped") > stopped, timeout=30)
        # The link goes before "stopped", its wireguard-go a moment later: a tunnel made by hand
        # meanwhile would be configured through the leaving one's control socket.
        wait_until_wireguard_go_left(self.client)
        return arrival - started

    def close(self):
        try:
            self.command(b"quit\n")
            self.driver.wait(timeout=30)
        finally:
            self.driver.kill()


class ByHand:
    """The same tunnel made with wireguard-go, wg setconf and ip, and removed again."""

    def __init__(self, lab, client):
        facts = lab.facts
        self.lab = lab
        # The service's WireGuard socket folder: the same room for both roads.
        self.client = client
        private_key = client.keyring.lookup("wg_priv")
        keys = lab.wg("show", facts["LAB_WG_INTERFACE"], "allowed-ips").split()
        address = keys[1].split("/")[0]
        self.folder = Path(tempfile.mkdtemp(prefix="vaxo-bench-wg-"))
        self.setconf = self.folder / "wg-vaxo.conf"
        self.setconf.write_text(f"[Interface]\nPrivateKey = {private_key}\n[Peer]\nPublicKey = {facts['LAB_WG_PUBLIC_KEY']}\n"
                                f"AllowedIPs = 0.0.0.0/1, 128.0.0.0/1\n"
                                f"Endpoint = {facts['LAB_SERVER_IP']}:{facts['LAB_WG_PORT']}\n")
        self.setconf.chmod(0o600)
        # In the service's WireGuard socket folder, as the service itself is.
        self.starter = NamespaceStarter(lab, prefix=client.workspace.private_run())
        self.script = ("set -e\n"
                       "wireguard-go wg-vaxo 2>/dev/null\n"
                       f"wg setconf wg-vaxo {self.setconf}\n"
                       f"ip -4 address add {address}/32 dev wg-vaxo\n"
                       "ip link set up dev wg-vaxo\n"
                       "ip route add 0.0.0.0/1 dev wg-vaxo\n"
                       "ip route add 128.0.0.0/1 dev wg-vaxo\n")

    def round(self):
        probe = FirstPacket(self.lab, self.lab.facts["LAB_WG_SERVER_TUNNEL"])
        made = self.starter.run(["sh", "-c", self.script])
        assert made["code"] == 0, "the tunnel was not made by hand"
        elapsed = probe.arrival() - made["started"]
        subprocess.run(self.lab.in_client("ip", "link", "delete", "wg-vaxo"), check=True)
        wait_until_wireguard_go_left(self.client)
        return elapsed

    def close(self):
        self.starter.close()
        subprocess.run(self.lab.in_client("ip", "link", "delete", "wg-vaxo"), capture_output=True)
        self.setconf.unlink()
        self.folder.rmdir()


def measure(lab, client, runs):
    """Both roads in turns, so that whatever else the machine does weighs on both alike."""
    service = ThroughService(lab, client)
    hand = None
    try:
        # The first connect also registers the key with the web API: not part of a connect.
        service.round()
        hand = ByHand(lab, client)
        through, floor = [], []
        for _ in range(runs):
            through.append(service.round())
            floor.append(hand.round())
    finally:
        service.close()
        if hand is not None:
            hand.close()
    return through, floor


def summary(name, values):
    ms = [v * 1000 for v in values]
    return f"{name:<58} median {statistics.median(ms):7.1f} ms   min {min(ms):7.1f}   max {max(ms):7.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    lab = Lab("b")
    echo = None
    try:
        echo = subprocess.Popen(["ip", "netns", "exec", lab.facts["LAB_SERVER_NS"], sys.executable, "-u", "-c",
                                 ECHO_SERVER, lab.facts["LAB_WG_SERVER_TUNNEL"], str(ECHO_PORT)],
                                stdout=subprocess.PIPE, text=True)
        assert echo.stdout.readline().strip() == "ready"
        client = WireGuardClient(lab)
        try:
            client.start_daemon()
            service, hand = measure(lab, client, args.runs)
        finally:
            client.close()
    finally:
        if echo is not None:
            echo.kill()
            echo.wait()
        lab.close()
    print(f"{args.runs} runs each, in turns")
    print(summary("vaxo-connect, service, wg-pilot: connect -> first packet", service))
    print(summary("by hand (wireguard-go, wg setconf, ip) -> first packet", hand))
    print(f"ratio of the medians (through the service / by hand): {statistics.median(service) / statistics.median(hand):.2f}")


if __name__ == "__main__":
    main()
