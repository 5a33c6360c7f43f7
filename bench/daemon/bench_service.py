#!/usr/bin/env python3
"""Service benchmarks (run as root after scripts/build.sh):

  request latency: time from a client's send to the command thread taking the request
                   ("CommandThread: New command" in the log), p50 and p99, against the floor
                   measured on the same requests: the send to the service's pipe thread having
                   it ("SessionIPC[1]: New request"). A resting tick takes it at once; the
                   10 ms tick bounds it while work is queued.
  idle cost:       CPU seconds the service uses over a period with a client connected and idle,
                   and over the same period while a program it started runs (as a tunnel does).
  behind a flood:  one client sends N requests as fast as it can and leaves; the time from a
                   second client's request to the command thread taking it, and how many of the
                   flood were refused (the queue holds at most 256).
  among strangers: a program that is not of the installation connects again and again; how
                   many it gets turned away a second, the log lines that leaves, and the time a
                   program of the installation takes to be served then, against the same with
                   nobody else connecting (the floor).

Usage: bench/daemon/bench_service.py [--requests N] [--idle-seconds S] [--flood N] [--strangers S]
"""

import argparse
import os
import random
import re
import socket
import statistics
import sys
import threading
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


def flood(daemon, workspace, count):
    start = len(daemon.output.snapshot())
    with connect_probe(workspace, daemon) as flooder:
        text = "4" * 4000
        for n in range(1, count + 1):
            flooder.send(f"{n},{text}")
    with connect_probe(workspace, daemon) as client:
        text = f"{count + 1},real"
        sent = time.time()
        client.send(text)
        at = daemon.wait_message(f"CommandThread: New command: '{text}'", 120.0, start)
        waited = stamp_of(daemon.output.snapshot()[at]) - sent
    messages = [x or "" for x in map(message_of, daemon.output.snapshot()[start:])]
    refused = sum(1 for m in messages if m.startswith("CommandThread: Request queue is full")) + sum(
        int(m.group(1)) for m in (re.match(r"^CommandThread: Request queue refused (\d+) more requests$", x)
                                  for x in messages) if m)
    print(f"request behind a flood of {count} x 4 KB: taken after {waited * 1000:.0f} ms; "
          f"{refused} of the flood refused")


def time_to_serve(workspace, daemon, count):
    """Times from starting a client of the installation to the service's word that it serves it."""
    times = []
    for _ in range(count):
        start = len(daemon.output.snapshot())
        begun = time.time()
        with connect_probe(workspace, daemon) as probe:
            at = daemon.wait_message("Client connected, starting processing.", 10.0, start)
            times.append((stamp_of(daemon.output.snapshot()[at]) - begun) * 1000)
            probe.send(f"{random.randrange(1, 10**9)},bench")
        daemon.wait_listening(10.0, at)
    return times


def strangers(daemon, workspace, seconds):
    floor = time_to_serve(workspace, daemon, 20)
    start = len(daemon.output.snapshot())
    stop = threading.Event()
    turned_away = [0]

    def hammer():
        while not stop.is_set():
            stranger = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
            stranger.settimeout(5)
            try:
                stranger.connect(str(workspace.socket))
                if stranger.recv(16) == b"":
                    turned_away[0] += 1
            except OSError:
                pass
            finally:
                stranger.close()

    threads = [threading.Thread(target=hammer) for _ in range(4)]
    began = time.monotonic()
    for thread in threads:
        thread.start()
    served = time_to_serve(workspace, daemon, 20)
    remaining = seconds - (time.monotonic() - began)
    if remaining > 0:
        time.sleep(remaining)
    stop.set()
    for thread in threads:
        thread.join()
    took = time.monotonic() - began
    lines = [m for m in map(message_of, daemon.output.snapshot()[start:]) if m and m.startswith(("Client rejected",
                                                                                                 "Rejected "))]
    print(f"among strangers: {turned_away[0] / took:.0f} turned away a second by 4 connecting threads, "
          f"{len(lines)} log lines about them in {took:.0f} s; a program of the installation served after "
          f"p50={percentile(served, 0.5):.1f} ms max={max(served):.1f} ms "
          f"(floor, nobody else connecting: p50={percentile(floor, 0.5):.1f} ms max={max(floor):.1f} ms)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--requests", type=int, default=500)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--flood", type=int, default=3000)
    parser.add_argument("--strangers", type=float, default=10.0)
    args = parser.parse_args()

    workspace = Workspace()
    workspace.add_script("vaxo-controller", f"#!/bin/sh\nexec sleep {args.idle_seconds + 5:.0f}\n")
    try:
        with Daemon(workspace) as daemon:
            daemon.wait_listening()
            with connect_probe(workspace, daemon) as probe:
                latencies, arrivals = [], []
                for n in range(1, args.requests + 1):
                    text = f"{n},bench"
                    start = len(daemon.output.snapshot())
                    # Sample every phase of a 10 ms period.
                    time.sleep(random.uniform(0, 0.02))
                    sent = time.time()
                    probe.send(text)
                    at = daemon.wait_message(f"CommandThread: New command: '{text}'", 5.0, start)
                    arrived = daemon.wait_message(f"SessionIPC[1]: New request: '{text}'", 5.0, start)
                    lines = daemon.output.snapshot()
                    latencies.append((stamp_of(lines[at]) - sent) * 1000)
                    arrivals.append((stamp_of(lines[arrived]) - sent) * 1000)
                for name, ms in (("request to command thread", latencies),
                                 ("request to pipe thread (floor, same requests)", arrivals)):
                    print(f"{name}: n={len(ms)} p50={percentile(ms, 0.5):.2f} ms "
                          f"p99={percentile(ms, 0.99):.2f} ms mean={statistics.mean(ms):.2f} ms")
                print(f"ratio of the medians: {percentile(latencies, 0.5) / percentile(arrivals, 0.5):.2f}")

                before = cpu_seconds(daemon.process.pid)
                time.sleep(args.idle_seconds)
                used = cpu_seconds(daemon.process.pid) - before
                print(f"idle with a client connected: {used:.3f} CPU s in {args.idle_seconds:.0f} s "
                      f"= {100 * used / args.idle_seconds:.3f} % of one core")

                # A program that runs the whole period, as OpenVPN does while connected.
                number = args.requests + 1
                probe.send(f"{number},setup init")
                probe.wait_reply(f"{number},setup::STARTED::status::0")
                before = cpu_seconds(daemon.process.pid)
                time.sleep(args.idle_seconds)
                used = cpu_seconds(daemon.process.pid) - before
                print(f"idle while a program it started runs: {used:.3f} CPU s in {args.idle_seconds:.0f} s "
                      f"= {100 * used / args.idle_seconds:.3f} % of one core")
                probe.wait_reply(f"{number},setup::FINISHED::status::0", timeout=args.idle_seconds + 30)
            if args.flood:
                flood(daemon, workspace, args.flood)
            if args.strangers:
                strangers(daemon, workspace, args.strangers)
            daemon.stop()
    finally:
        workspace.cleanup()


if __name__ == "__main__":
    main()
