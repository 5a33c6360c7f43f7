#!/usr/bin/python3
"""Whole-program time of `shutwall all enable ...` (from nothing, and again over an enabled set) and
of `shutwall` (removal), against `nft -f` of the same ruleset (the floor; for the enable over a set,
the old table's deletion and the new ruleset in one file), in a namespace of its own with a tun
link as the VPN adapter.

    bench_shutwall.py [--runs N] [--build-dir DIR]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

IP = "/usr/sbin/ip"
NFT = "/usr/sbin/nft"
ENABLE = ["all", "enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1"]


def timed(args, env=None):
    start = time.perf_counter()
    result = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{args[0]} failed: {result.stderr.decode()}")
    return elapsed


def measure(shutwall, runs):
    """Runs inside the benchmark namespace."""
    with tempfile.TemporaryDirectory(prefix="vaxo-bench-") as root:
        env = {**os.environ, "VAXO_SYSTEM_ROOT": root}
        subprocess.run([shutwall, *ENABLE], check=True, capture_output=True, env=env)
        ruleset = subprocess.run([NFT, "list", "table", "inet", "vaxo_shutwall"], check=True, capture_output=True,
                                 text=True).stdout
        subprocess.run([shutwall], check=True, capture_output=True, env=env)
        install_file = Path(root) / "install.nft"
        install_file.write_text(ruleset)
        remove_file = Path(root) / "remove.nft"
        remove_file.write_text("delete table inet vaxo_shutwall\n")
        replace_file = Path(root) / "replace.nft"
        replace_file.write_text("delete table inet vaxo_shutwall\n" + ruleset)

        times = {"shutwall enable": [], "nft -f install": [], "shutwall re-enable": [], "nft -f replace": [],
                 "shutwall removal": [], "nft -f delete": []}
        for _ in range(runs):
            times["shutwall enable"].append(timed([shutwall, *ENABLE], env))
            times["shutwall re-enable"].append(timed([shutwall, *ENABLE], env))
            times["shutwall removal"].append(timed([shutwall], env))
            times["nft -f install"].append(timed([NFT, "-f", str(install_file)]))
            times["nft -f replace"].append(timed([NFT, "-f", str(replace_file)]))
            times["nft -f delete"].append(timed([NFT, "-f", str(remove_file)]))

    median = {name: statistics.median(values) * 1000 for name, values in times.items()}
    for name, value in median.items():
        print(f"{name:19s} median {value:7.2f} ms  (min {min(times[name]) * 1000:.2f} ms, {runs} runs)")
    # Each ratio against the floor measured in this run, the runs of both interleaved.
    for label, ours, floor in (("enable", "shutwall enable", "nft -f install"),
                               ("re-enable", "shutwall re-enable", "nft -f replace"),
                               ("removal", "shutwall removal", "nft -f delete")):
        print(f"{label + ' / floor:':18s} {median[ours] / median[floor]:.2f}  "
              f"({median[ours]:.2f} ms against {floor} {median[floor]:.2f} ms)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--build-dir", default=str(Path(__file__).resolve().parents[2] / "build"))
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    shutwall = str(Path(args.build_dir) / "bin" / "shutwall")
    if args.inside:
        measure(shutwall, args.runs)
        return

    namespace = f"vaxo-bench-sw-{os.getpid()}"
    subprocess.run([IP, "netns", "add", namespace], check=True)
    try:
        for command in (["link", "set", "lo", "up"], ["tuntap", "add", "dev", "vpn0", "mode", "tun"],
                        ["addr", "add", "100.64.0.2/24", "dev", "vpn0"], ["link", "set", "vpn0", "up"]):
            subprocess.run([IP, "-n", namespace, *command], check=True)
        # The timing loop runs inside the namespace, so `ip netns exec` costs neither side.
        subprocess.run([IP, "netns", "exec", namespace, sys.executable, __file__, "--inside", "--runs",
                        str(args.runs), "--build-dir", args.build_dir], check=True, timeout=600)
    finally:
        subprocess.run([IP, "netns", "del", namespace])


if __name__ == "__main__":
    main()
