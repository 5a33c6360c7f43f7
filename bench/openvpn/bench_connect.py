"""Time from the connect request to "connected" with the service and vaxo-connect, against the
floor: the same OpenVPN client, started directly with the configuration the product wrote, until
it reports "Initialization Sequence Completed". Both in the lab's client namespace against the
lab's UDP server. Prints both medians and their ratio.

    bench_connect.py [--runs N]
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "tunnel"))

from openvpn_lab import ClientSide, Lab  # noqa: E402
from vaxo_testing import BIN_DIR  # noqa: E402


def through_service(client, lab, runs):
    times = []
    config = None
    for _ in range(runs):
        driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                               lab.facts["LAB_UDP_PORT"], "--hold-ms", "300")
        try:
            driver.wait_event("state", "connected", timeout=60)
            if config is None:
                # The configuration the provider wrote, for the floor run.
                for path in (client.workspace.root / "var/lib/VAXO/config").iterdir():
                    if path.read_text(errors="replace").startswith("client\n"):
                        config = path.read_text()
            assert driver.wait(timeout=60) == 0
            times.append(driver.time_of("state", "connected") - driver.time_of("connect", lab.facts["LAB_SERVER_IP"]))
        finally:
            driver.kill()
    return times, config


def direct(lab, config, runs):
    folder = Path(tempfile.mkdtemp(prefix="vaxo-bench-"))
    try:
        (folder / "client.conf").write_text(config)
        auth = folder / "auth.txt"
        auth.write_text(f"{lab.facts['LAB_USER']}\n{lab.facts['LAB_PASSWORD']}\n")
        auth.chmod(0o600)
        times = []
        for _ in range(runs):
            started = time.monotonic()
            process = subprocess.Popen(
                lab.in_client(BIN_DIR / "openvpn/x64/bin/openvpn", "--config", folder / "client.conf",
                              "--auth-user-pass", auth),
                cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            try:
                for line in process.stdout:
                    if "Initialization Sequence Completed" in line:
                        times.append((time.monotonic() - started) * 1000)
                        break
            finally:
                process.terminate()
                process.wait(timeout=20)
            time.sleep(0.3)
        return times
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    lab = Lab("b")
    try:
        client = ClientSide(lab)
        try:
            client.start_daemon()
            service_times, config = through_service(client, lab, args.runs)
        finally:
            client.close()
        floor_times = direct(lab, config, args.runs)
    finally:
        lab.close()
    service = statistics.median(service_times)
    floor = statistics.median(floor_times)
    print(f"service + driver: median {service:.0f} ms over {len(service_times)} runs "
          f"(min {min(service_times):.0f}, max {max(service_times):.0f})")
    print(f"OpenVPN directly: median {floor:.0f} ms over {len(floor_times)} runs "
          f"(min {min(floor_times):.0f}, max {max(floor_times):.0f})")
    print(f"ratio: {service / floor:.2f}")


if __name__ == "__main__":
    main()
