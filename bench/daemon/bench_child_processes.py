#!/usr/bin/env python3
"""Child-process benchmarks (run as root after scripts/build.sh):

  round trip:  time from a client's "setup init" to its FINISHED reply, for a program that ends at
               once (a copy of /bin/true as the network setup tool), p50 and p99, against the
               floor measured in turns with it: the same program started directly and waited
               for. The replies leave in the two ticks after the one that started the program
               (STARTED, then FINISHED, 10 ms apart): 20 ms of the round trip are that pace.
  throughput:  requests sent back to back; seconds until every FINISHED reply has arrived,
               against the pace of one request a tick (10 ms each).
  tunnel:      "startvaxo openvpn" from a user (nobody): the service's time from taking the
               command to OpenVPN's start (the user's files read and checked, their copies made,
               the log opened with the user's rights), from its log's time stamps; then
               "killvaxo openvpn": the time from its send to each of its replies, against the
               pace of two ticks (STARTED in the tick after the one that ran it, FINISHED in the
               next). OpenVPN and the kill tool are stand-ins that end at once.

Usage: bench/daemon/bench_child_processes.py [--requests N] [--tunnels N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/support"))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/daemon"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_service import percentile, stamp_of  # noqa: E402
from conftest import client_config, make_test_ca  # noqa: E402
from vaxo_testing import Daemon, Workspace, connect_probe, message_of  # noqa: E402

TICK_MS = 10
NOBODY = 65534


def summary(name, ms):
    return (f"{name}: n={len(ms)} p50={percentile(ms, 0.5):.2f} ms p99={percentile(ms, 0.99):.2f} ms "
            f"mean={statistics.mean(ms):.2f} ms")


def tunnel_requests(count):
    workspace = Workspace()
    # The user reaches the service's socket and runs its own copy of the probe.
    for folder in (workspace.top, workspace.root, workspace.program):
        folder.chmod(0o755)
    for arch in ("x64", "x86"):
        workspace.add_program("/bin/true", f"openvpn/{arch}/bin/openvpn")
    workspace.add_program("/bin/true", "taskkill")
    home = workspace.top / "home"
    home.mkdir()
    os.chown(home, NOBODY, NOBODY)
    with tempfile.TemporaryDirectory() as ca_folder:
        ca_pem = make_test_ca(Path(ca_folder)).read_text()
    try:
        with Daemon(workspace) as daemon:
            daemon.wait_listening()
            files = {}
            for name, text in (("vpn.ovpn", client_config(ca_pem)), ("management.pw", "secret\n")):
                files[name] = workspace.root / "var/lib/VAXO/config" / name
                files[name].write_text(text)
                os.chown(files[name], NOBODY, NOBODY)
                files[name].chmod(0o600)
            as_nobody = ("setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups")
            with connect_probe(workspace, daemon, prefix=as_nobody) as probe:
                starts, started, finished = [], [], []
                for n in range(1, count + 1):
                    start = len(daemon.output.snapshot())
                    probe.send(f"{2 * n - 1},startvaxo openvpn {files['vpn.ovpn']} {files['management.pw']} "
                               f"{home}/openvpn.log")
                    probe.wait_reply(f"{2 * n - 1},openvpn::FINISHED::status::0")
                    lines = daemon.output.snapshot()[start:]
                    taken = next(line for line in lines
                                 if message_of(line) == "CommandThread: Execute command: 'startvaxo'")
                    begun = next(line for line in lines
                                 if (message_of(line) or "").startswith("ChildProcess: Start command with arg[0]: "))
                    starts.append((stamp_of(begun) - stamp_of(taken)) * 1000)
                    sent = time.monotonic()
                    probe.send(f"{2 * n},killvaxo openvpn")
                    probe.wait_reply(f"{2 * n},killvaxo::STARTED::status::0")
                    started.append((time.monotonic() - sent) * 1000)
                    probe.wait_reply(f"{2 * n},killvaxo::FINISHED::status::0")
                    finished.append((time.monotonic() - sent) * 1000)
                print(summary("startvaxo openvpn, command taken to OpenVPN started", starts))
                print(summary("killvaxo openvpn, request to STARTED", started))
                print(summary("killvaxo openvpn, request to FINISHED", finished))
                print(f"killvaxo FINISHED beyond the two ticks of pace: p50 "
                      f"{percentile(finished, 0.5) - 2 * TICK_MS:.2f} ms")
            daemon.stop()
    finally:
        workspace.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--requests", type=int, default=200)
    parser.add_argument("--tunnels", type=int, default=100)
    args = parser.parse_args()

    workspace = Workspace()
    workspace.add_program("/bin/true", "vaxo-controller")
    workspace.add_program("/bin/true", "shutwall")
    try:
        with Daemon(workspace) as daemon:
            daemon.wait_listening()
            with connect_probe(workspace, daemon) as probe:
                trips, floor = [], []
                program = str(workspace.program / "vaxo-controller")
                for n in range(1, args.requests + 1):
                    started = time.monotonic()
                    subprocess.run([program, "init"], check=True)
                    floor.append((time.monotonic() - started) * 1000)
                    sent = time.monotonic()
                    probe.send(f"{n},setup init")
                    probe.wait_reply(f"{n},setup::FINISHED::status::0")
                    trips.append((time.monotonic() - sent) * 1000)
                for name, ms in (("request to FINISHED", trips), ("program run directly (floor, in turns)", floor)):
                    print(f"{name}: n={len(ms)} p50={percentile(ms, 0.5):.2f} ms "
                          f"p99={percentile(ms, 0.99):.2f} ms mean={statistics.mean(ms):.2f} ms")
                beyond = percentile(trips, 0.5) - 2 * TICK_MS
                print(f"ratio of the medians: {percentile(trips, 0.5) / percentile(floor, 0.5):.2f}; beyond the "
                      f"two ticks of pace: {beyond:.2f} ms = {beyond / percentile(floor, 0.5):.2f} times the floor")

                first = args.requests + 1
                sent = time.monotonic()
                for n in range(first, first + args.requests):
                    probe.send(f"{n},setup init")
                probe.output.wait_for(
                    lambda _: sum("::FINISHED::" in r for r in probe.replies()) == 2 * args.requests, timeout=120)
                took = time.monotonic() - sent
                # The last request is taken after the others' ticks, its FINISHED two ticks later.
                pace = (args.requests + 2) * TICK_MS / 1000
                print(f"{args.requests} requests back to back: all FINISHED after {took:.2f} s "
                      f"= {args.requests / took:.1f} programs/s; the pace alone: {pace:.2f} s, "
                      f"ratio {took / pace:.2f}")
            daemon.stop()
    finally:
        workspace.cleanup()
    if args.tunnels:
        tunnel_requests(args.tunnels)


if __name__ == "__main__":
    main()
