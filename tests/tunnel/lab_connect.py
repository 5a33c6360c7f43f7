"""Connects through the lab with the service and vaxo-connect, for a person at a terminal:
every state is printed; Enter (or Ctrl-C) disconnects. Everything is torn down afterwards.

    lab_connect.py [--tcp] [--special] [--wireguard] [--verbose]

--wireguard registers a fresh key with the lab's web API and connects to its WireGuard server
(the link wg-vaxo is shared by all namespaces: not while the WireGuard tests run).
"""

import argparse
import os
import signal
import subprocess
import sys
from pathlib import Path

from openvpn_lab import ClientSide, Lab


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tcp", action="store_true", help="connect over TCP (port 443)")
    parser.add_argument("--special", action="store_true", help="use the special server (tls-crypt)")
    parser.add_argument("--wireguard", action="store_true", help="connect through WireGuard")
    parser.add_argument("--verbose", action="store_true", help="show the driver's log on standard error")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("lab_connect: run as root (the lab makes network namespaces)")

    print("Bringing the lab up ...", flush=True)
    lab = Lab("r")
    if args.wireguard:
        try:
            connect_wireguard(lab, args.verbose)
        finally:
            lab.close()
        return
    try:
        client = ClientSide(lab)
        try:
            client.start_daemon()
            client.password_file.write_text(lab.facts["LAB_PASSWORD"] + "\n")
            client.password_file.chmod(0o600)
            server = lab.facts["LAB_SPECIAL_SERVER_IP" if args.special else "LAB_SERVER_IP"]
            port = lab.facts["LAB_TCP_PORT" if args.tcp else "LAB_UDP_PORT"]
            command = lab.in_client(client.workspace.program / "vaxo-connect", "--server", server, "--port", port,
                                    "--user", lab.facts["LAB_USER"], "--password-file", client.password_file,
                                    "--tunnel-log", client.tunnel_log, *(["--tcp"] if args.tcp else []))
            print(f"Connecting to {server} port {port}; press Enter to disconnect.", flush=True)
            driver = subprocess.Popen(command, stderr=None if args.verbose else subprocess.DEVNULL, env=client.env)
            try:
                code = driver.wait()
            except KeyboardInterrupt:
                driver.send_signal(signal.SIGINT)
                code = driver.wait(timeout=30)
            print(f"vaxo-connect exited with {code}")
        finally:
            client.close()
    finally:
        lab.close()


def connect_wireguard(lab, verbose):
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "watches"))
    from wireguard_lab import WireGuardClient

    client = WireGuardClient(lab)
    try:
        client.start_daemon()
        client.password_file.write_text(lab.facts["LAB_PASSWORD"] + "\n")
        client.password_file.chmod(0o600)
        command = lab.in_client(client.workspace.program / "vaxo-connect", "--server", lab.facts["LAB_SERVER_IP"],
                                "--port", lab.facts["LAB_WG_PORT"], "--user", lab.facts["LAB_USER"],
                                "--password-file", client.password_file, "--wireguard",
                                "--wireguard-key", lab.facts["LAB_WG_PUBLIC_KEY"])
        print(f"Connecting to {lab.facts['LAB_SERVER_IP']} through WireGuard; press Enter to disconnect.", flush=True)
        driver = subprocess.Popen(command, stderr=None if verbose else subprocess.DEVNULL, env=client.env)
        try:
            code = driver.wait()
        except KeyboardInterrupt:
            driver.send_signal(signal.SIGINT)
            code = driver.wait(timeout=30)
        print(f"vaxo-connect exited with {code}")
    finally:
        client.close()


if __name__ == "__main__":
    main()
