#!/usr/bin/env python3
"""The service's resident memory under repeated kill-switch work (run as root after
scripts/build.sh): the service in a network namespace of its own (a tun link as the VPN adapter)
with the real shutwall; one client sends N rounds of the kill switch's enable and disable, each
waiting for its FINISHED reply. Prints the service's resident set (VmRSS) when it has started,
after the first round (the floor: everything the work needs loaded once) and after every tenth
round, and the last against the floor. Aim: under 10 MB after 100 rounds.

Usage: bench/daemon/bench_memory.py [--rounds N]
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests/support"))
from vaxo_netns import Namespace  # noqa: E402
from vaxo_testing import BIN_DIR, Daemon, Workspace, connect_probe  # noqa: E402

ENABLE = "firewall all enable shutwall 192.0.2.7 0.0.0.0 -1"
DISABLE = "firewall all disable shutwall 0.0.0.0 0.0.0.0 -1"


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=100)
    args = parser.parse_args()

    workspace = Workspace()
    workspace.add_program(BIN_DIR / "shutwall")
    with Namespace("bench-mem") as namespace:
        namespace.add_tuntap("vpn0", "tun", "100.64.0.2/24")
        try:
            with Daemon(workspace, prefix=namespace.exec_args()) as daemon:
                daemon.wait_listening()
                # `ip netns exec` runs the service in its own place.
                pid = daemon.process.pid
                assert Path(f"/proc/{pid}/comm").read_text().strip() == "vaxo-daemon"
                started = resident_kib(pid)
                number = 0
                samples = []
                with connect_probe(workspace, daemon) as probe:
                    for round_ in range(1, args.rounds + 1):
                        for request, name in ((ENABLE, "firewall-all-enable-shutwall"),
                                              (DISABLE, "firewall-all-disable-shutwall")):
                            number += 1
                            probe.send(f"{number},{request}")
                            probe.wait_reply(f"{number},{name}::FINISHED::status::0", timeout=30)
                        if round_ == 1 or round_ % 10 == 0:
                            samples.append((round_, resident_kib(pid)))
                daemon.stop()
        finally:
            workspace.cleanup()
    floor = samples[0][1]
    print(f"service resident at start: {started / 1024:.1f} MB")
    for round_, kib in samples:
        print(f"after {round_:4d} kill-switch rounds: {kib / 1024:.1f} MB")
    last_round, last = samples[-1]
    print(f"after {last_round} rounds against after the first (floor, same run): {last / 1024:.1f} MB / "
          f"{floor / 1024:.1f} MB = {last / floor:.2f}; aim: under 10 MB")


if __name__ == "__main__":
    main()
