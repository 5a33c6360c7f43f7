#!/usr/bin/python3
"""Time from `wg-pilot run` to the first ">CONNECTED:" status line, against the floor: the same
tunnel made by hand with wireguard-go, wg setconf and ip. Both also to the first echo through the
tunnel. Uses the namespaces of the wg-pilot tests; the two are taken in turns and their medians,
ranges (milliseconds) and ratios printed."""

import signal
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests/support"), str(ROOT / "tests/wg-pilot")]

from conftest import (CLIENT_TUNNEL, CLIENT_TUNNEL6, ENDPOINT, SERVER_TUNNEL, TUNNEL, Lab, run)  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 10

# Waits until one datagram through the tunnel is answered (5 ms tries, at most 5 s).
FIRST_ECHO = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.005)
deadline = time.monotonic() + 5
while time.monotonic() < deadline:
    try:
        s.sendto(b"x", (sys.argv[1], int(sys.argv[2])))
        s.recvfrom(100)
        sys.exit(0)
    except OSError:
        pass
sys.exit(1)
"""


def by_hand_script(lab, config):
    setconf = lab.tmp / "setconf.conf"
    setconf.write_text(f"[Interface]\nPrivateKey = {lab.client_key}\n[Peer]\nPublicKey = {lab.server_public}\n"
                       f"AllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = {ENDPOINT}:51820\n")
    setconf.chmod(0o600)
    return (f"set -e\n"
            f"wireguard-go {TUNNEL} 2>/dev/null\n"
            f"wg setconf {TUNNEL} {setconf}\n"
            f"ip -4 address add {CLIENT_TUNNEL}/32 dev {TUNNEL}\n"
            f"ip -6 address add {CLIENT_TUNNEL6}/128 dev {TUNNEL}\n"
            f"ip link set up dev {TUNNEL}\n"
            f"ip route add {ENDPOINT}/32 via 10.201.0.1\n"
            f"ip route add 0.0.0.0/1 dev {TUNNEL}\nip route add 128.0.0.0/1 dev {TUNNEL}\n"
            f"ip route add ::/1 dev {TUNNEL}\nip route add 8000::/1 dev {TUNNEL}\n")


def first_echo(lab):
    return run("ip", "netns", "exec", lab.client, sys.executable, "-c", FIRST_ECHO, SERVER_TUNNEL, 7001,
               check=False).returncode == 0


def pilot_round(lab, listener, config):
    connected = listener.datagrams().count(b">CONNECTED:")
    start = time.monotonic()
    pilot = lab.start_run(config, lab.tmp / "controller.log")
    while listener.datagrams().count(b">CONNECTED:") == connected:
        if time.monotonic() - start > 10:
            raise RuntimeError("no >CONNECTED: within 10 s")
        time.sleep(0.001)
    connected_at = time.monotonic() - start
    assert first_echo(lab)
    echo_at = time.monotonic() - start
    pilot.send_signal(signal.SIGINT)
    pilot.wait(timeout=10)
    return connected_at, echo_at


def by_hand_round(lab, script):
    start = time.monotonic()
    run("ip", "netns", "exec", lab.client, "sh", "-c", script)
    ready_at = time.monotonic() - start
    assert first_echo(lab)
    echo_at = time.monotonic() - start
    run("ip", "-n", lab.client, "link", "delete", TUNNEL)
    run("ip", "-n", lab.client, "route", "delete", f"{ENDPOINT}/32", check=False)
    # wireguard-go leaves once its link is gone, taking its control socket along.
    deadline = time.monotonic() + 10
    while Path(f"/var/run/wireguard/{TUNNEL}.sock").exists() and time.monotonic() < deadline:
        time.sleep(0.005)
    return ready_at, echo_at


def summary(name, values):
    ms = [v * 1000 for v in values]
    return f"{name:<44} median {statistics.median(ms):7.1f} ms   min {min(ms):7.1f}   max {max(ms):7.1f}"


def main():
    with tempfile.TemporaryDirectory(prefix="wg-pilot-bench-") as folder:
        lab = Lab(Path(folder))
        try:
            lab.up()
            listener = lab.listen()
            config = lab.client_config()
            script = by_hand_script(lab, config)
            # Taken in turns, so that whatever else the machine does weighs on both alike.
            pilot, hand = [], []
            for _ in range(ROUNDS):
                pilot.append(pilot_round(lab, listener, config))
                hand.append(by_hand_round(lab, script))
        finally:
            lab.down()
    print(f"{ROUNDS} rounds each, in turns")
    print(summary("wg-pilot run -> first >CONNECTED:", [p[0] for p in pilot]))
    print(summary("by hand (wireguard-go, wg setconf, ip) -> done", [h[0] for h in hand]))
    print(summary("wg-pilot run -> first echo through tunnel", [p[1] for p in pilot]))
    print(summary("by hand -> first echo through tunnel", [h[1] for h in hand]))
    ratio = statistics.median(p[0] for p in pilot) / statistics.median(h[0] for h in hand)
    print(f"ratio, tunnel ready (>CONNECTED: / by hand done): {ratio:.2f}")
    ratio = statistics.median(p[1] for p in pilot) / statistics.median(h[1] for h in hand)
    print(f"ratio, first echo through the tunnel:             {ratio:.2f}")


if __name__ == "__main__":
    main()
