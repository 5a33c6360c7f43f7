#!/usr/bin/env python3
"""Child-process benchmarks (run as root after scripts/build.sh):

  round trip:  time from a client's "setup init" to its FINISHED reply, for a program that ends at
               once (a copy of /bin/true as the network setup tool), p50 and p99, against the
               floor measured in turns with it: the same program started directly and waited
               for. The replies leave in the two ticks after the one that started the program
               (STARTED, then FINISHED, 10 ms apart): 20 ms of the round trip are that pace.
  throughput:  requests sent back to back; seconds until every FINISHED reply has arrived,
               against the pace of one request a tick (10 ms each).

Usage: bench/daemon/bench_child_processes.py [--requests N]
"""

import argparse
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/support"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_service import percentile  # noqa: E402
from vaxo_testing import Daemon, Workspace, connect_probe  # noqa: E402

TICK_MS = 10


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--requests", type=int, default=200)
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


if __name__ == "__main__":
    main()
