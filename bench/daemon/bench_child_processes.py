#!/usr/bin/env python3
"""Child-process benchmarks (run as root after scripts/build.sh):

  round trip:  time from a client's "setup init" to its FINISHED reply, for a program that ends at
               once (a copy of /bin/true as the network setup tool), p50 and p99; two ticks of
               10 ms bound the replies, plus the program's own start.
  throughput:  requests sent back to back; seconds until every FINISHED reply has arrived.

Usage: bench/daemon/bench_child_processes.py [--requests N]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/support"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_service import percentile  # noqa: E402
from vaxo_testing import Daemon, Workspace, connect_probe  # noqa: E402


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
                trips = []
                for n in range(1, args.requests + 1):
                    sent = time.monotonic()
                    probe.send(f"{n},setup init")
                    probe.wait_reply(f"{n},setup::FINISHED::status::0")
                    trips.append((time.monotonic() - sent) * 1000)
                print(f"request to FINISHED: n={len(trips)} p50={percentile(trips, 0.5):.2f} ms "
                      f"p99={percentile(trips, 0.99):.2f} ms mean={statistics.mean(trips):.2f} ms")

                first = args.requests + 1
                sent = time.monotonic()
                for n in range(first, first + args.requests):
                    probe.send(f"{n},setup init")
                probe.output.wait_for(
                    lambda _: sum("::FINISHED::" in r for r in probe.replies()) == 2 * args.requests, timeout=120)
                took = time.monotonic() - sent
                print(f"{args.requests} requests back to back: all FINISHED after {took:.2f} s "
                      f"= {args.requests / took:.1f} programs/s")
            daemon.stop()
    finally:
        workspace.cleanup()


if __name__ == "__main__":
    main()
