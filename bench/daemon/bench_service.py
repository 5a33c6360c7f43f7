#!/usr/bin/env python3
"""Service benchmarks (run as root after scripts/build.sh):

  request latency: time from a client's send to the command thread taking the request
                   ("CommandThread: New command" in the log), p50 and p99; the 10 ms tick bounds it.
  idle cost:       CPU seconds the service uses over a period with a client connected and idle.

Usage: bench/daemon/bench_service.py [--requests N] [--idle-seconds S]
"""

import argparse
import os
import random
import statistics
import sys
import time
from datetime import datetime
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/support"))
from vaxo_testing import Daemon, Workspace, connect_probe, message_of  # noqa: E402


def stamp_of(line):
    return datetime.strptime(line[1:27], "%Y-%m-%d %H:%M:%S.%f").timestamp()


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--requests", type=int, default=500)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    args = parser.parse_args()

    workspace = Workspace()
    try:
        with Daemon(workspace) as daemon:
            daemon.wait_listening()
            with connect_probe(workspace, daemon) as probe:
                latencies = []
                for n in range(1, args.requests + 1):
                    text = f"{n},bench"
                    start = len(daemon.output.snapshot())
                    # Sample every phase of the 10 ms tick.
                    time.sleep(random.uniform(0, 0.02))
                    sent = time.time()
                    probe.send(text)
                    at = daemon.wait_message(f"CommandThread: New command: '{text}'", 5.0, start)
                    latencies.append(stamp_of(daemon.output.snapshot()[at]) - sent)
                ms = [v * 1000 for v in latencies]
                print(f"request to command thread: n={len(ms)} p50={percentile(ms, 0.5):.2f} ms "
                      f"p99={percentile(ms, 0.99):.2f} ms mean={statistics.mean(ms):.2f} ms")

                before = cpu_seconds(daemon.process.pid)
                time.sleep(args.idle_seconds)
                used = cpu_seconds(daemon.process.pid) - before
                print(f"idle with a client connected: {used:.3f} CPU s in {args.idle_seconds:.0f} s "
                      f"= {100 * used / args.idle_seconds:.3f} % of one core")
            daemon.stop()
    finally:
        workspace.cleanup()


if __name__ == "__main__":
    main()
