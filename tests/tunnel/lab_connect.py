"""Connects through the lab with the service and vaxo-connect, for a person at a terminal:
the connection's states are printed; Enter (or Ctrl-C) disconnects. Everything is torn down
afterwards, also when the run is interrupted while it comes up.

    lab_connect.py [--tcp] [--special] [--wireguard] [--verbose]

--wireguard registers a fresh key with the lab's web API and connects to its WireGuard server.
The service and the driver keep their WireGuard sockets and wg-pilot's configuration copy in the
run's own folders. --verbose shows everything the driver writes: its log, and the adapter lists
that adapter discovery prints.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
from pathlib import Path

from openvpn_lab import ClientSide, Lab

LAB_SCRIPT = Path(__file__).resolve().parents[1] / "lab" / "lab.sh"
# The driver's own report: "<ms> <kind> <text>"; what a person is shown of it without --verbose.
REPORT_LINE = re.compile(r"^\d+ (\S+)")
SHOWN = {"connect", "key", "info", "state", "server-ip", "internal-ip", "dns", "disconnect", "error", "traffic",
         "exit"}


def follow(command, env, verbose):
    """Runs the driver (Enter on the terminal reaches it) and prints its report; returns its
    exit code. Ctrl-C makes it disconnect, and its report goes on until it has."""
    driver = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=None if verbose else subprocess.DEVNULL,
                              env=env)
    interrupted = False
    while True:
        try:
            for raw in driver.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                kind = REPORT_LINE.match(line)
                if verbose or (kind and kind.group(1) in SHOWN):
                    print(line, flush=True)
            return driver.wait()
        except KeyboardInterrupt:
            if interrupted:
                continue
            interrupted = True
            print("Ending: interrupted", flush=True)
            # The terminal's Ctrl-C reached the driver too; a signal from elsewhere did not.
            driver.send_signal(signal.SIGINT)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            signal.signal(signal.SIGTERM, signal.SIG_IGN)


def connection(lab, client, args):
    """The driver's command line and what it connects to."""
    facts = lab.facts
    common = ["--user", facts["LAB_USER"], "--password-file", client.password_file]
    # The driver sees the WireGuard sockets its service sees.
    driver = [*client.workspace.private_run(), client.workspace.program / "vaxo-connect"]
    if args.wireguard:
        return (lab.in_client(*driver, "--server", facts["LAB_SERVER_IP"],
                              "--port", facts["LAB_WG_PORT"], *common, "--wireguard",
                              "--wireguard-key", facts["LAB_WG_PUBLIC_KEY"]),
                f"{facts['LAB_SERVER_IP']} through WireGuard")
    server = facts["LAB_SPECIAL_SERVER_IP" if args.special else "LAB_SERVER_IP"]
    port = facts["LAB_TCP_PORT" if args.tcp else "LAB_UDP_PORT"]
    return (lab.in_client(*driver, "--server", server, "--port", port, *common,
                          "--tunnel-log", client.tunnel_log, *(["--tcp"] if args.tcp else [])),
            f"{server} port {port}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tcp", action="store_true", help="connect over TCP (port 443)")
    parser.add_argument("--special", action="store_true", help="use the special server (tls-crypt)")
    parser.add_argument("--wireguard", action="store_true", help="connect through WireGuard")
    parser.add_argument("--verbose", action="store_true", help="show everything the driver writes")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("lab_connect: run as root (the lab makes network namespaces)")

    def interrupted(number, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupted)

    lab = client = None
    try:
        print("Bringing the lab up ...", flush=True)
        lab = Lab("r")
        print(f"Lab: {lab.client_ns} {lab.facts['LAB_SERVER_NS']}", flush=True)
        if args.wireguard:
            sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "watches"))
            from wireguard_lab import WireGuardClient
            client = WireGuardClient(lab)
        else:
            client = ClientSide(lab)
        client.start_daemon()
        client.password_file.write_text(lab.facts["LAB_PASSWORD"] + "\n")
        client.password_file.chmod(0o600)
        command, target = connection(lab, client, args)
        print(f"Connecting to {target}; press Enter to disconnect.", flush=True)
        code = follow(command, client.env, args.verbose)
        print(f"vaxo-connect exited with {code}", flush=True)
    except KeyboardInterrupt:
        print("Ending: interrupted", flush=True)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if client is not None:
            client.close()
        if lab is not None:
            lab.close()
        else:
            # Interrupted while coming up: the lab's name is this process's own.
            subprocess.run([str(LAB_SCRIPT), "down", f"r{os.getpid() % 100000}"], capture_output=True, timeout=120)
        print("Lab down.", flush=True)


if __name__ == "__main__":
    main()
