"""Time from the connect request to "connected" with the service and vaxo-connect, against the
floor: the same OpenVPN client, started directly with the configuration the product wrote, until
it reports "Initialization Sequence Completed". Both in the lab's client namespace against the
lab's UDP server, in the same run and taking turns (a floor run, then a run through the service),
so that both meet the same load on the machine. Both OpenVPNs are started the same way: by a
process already in the namespace (the service, and for the floor a starter made once before the
runs), so neither pays for entering it. Prints both medians and their ratio; aim: at most 1.9
times the floor.

    bench_connect.py [--runs N]
"""

import argparse
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "tunnel"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from namespace_starter import NamespaceStarter  # noqa: E402
from openvpn_lab import ClientSide, Lab  # noqa: E402
from vaxo_testing import BIN_DIR  # noqa: E402


def through_service_once(client, lab):
    """(ms from the driver's connect to its "connected", the configuration the provider wrote)."""
    driver = client.driver(lab.facts["LAB_PASSWORD"], "--server", lab.facts["LAB_SERVER_IP"], "--port",
                           lab.facts["LAB_UDP_PORT"], "--hold-ms", "300")
    try:
        driver.wait_event("state", "connected", timeout=60)
        config = None
        for path in (client.workspace.root / "var/lib/VAXO/config").iterdir():
            if path.read_text(errors="replace").startswith("client\n"):
                config = path.read_text()
        assert driver.wait(timeout=60) == 0
        return driver.time_of("state", "connected") - driver.time_of("connect", lab.facts["LAB_SERVER_IP"]), config
    finally:
        driver.kill()


class DirectClient:
    """The floor: OpenVPN started directly with a configuration and the account's credentials,
    from a starter in the lab's client namespace."""

    def __init__(self, lab, config):
        self.lab = lab
        self.folder = Path(tempfile.mkdtemp(prefix="vaxo-bench-"))
        (self.folder / "client.conf").write_text(config)
        self.auth = self.folder / "auth.txt"
        self.auth.write_text(f"{lab.facts['LAB_USER']}\n{lab.facts['LAB_PASSWORD']}\n")
        self.auth.chmod(0o600)
        self.starter = NamespaceStarter(lab)

    def once(self):
        """ms from the start to "Initialization Sequence Completed"."""
        reply = self.starter.until([BIN_DIR / "openvpn/x64/bin/openvpn", "--config", self.folder / "client.conf",
                                    "--auth-user-pass", self.auth], "Initialization Sequence Completed",
                                   cwd=self.folder)
        time.sleep(0.3)
        return (reply["seen"] - reply["started"]) * 1000

    def close(self):
        self.starter.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    lab = Lab("b")
    service_times, floor_times = [], []
    try:
        client = ClientSide(lab)
        try:
            client.start_daemon()
            # The first connection writes the configuration that the floor uses.
            first, config = through_service_once(client, lab)
            service_times.append(first)
            floor = DirectClient(lab, config)
            try:
                for _ in range(args.runs):
                    floor_times.append(floor.once())
                    if len(service_times) < args.runs:
                        service_times.append(through_service_once(client, lab)[0])
            finally:
                floor.close()
        finally:
            client.close()
    finally:
        lab.close()
    service = statistics.median(service_times)
    floor = statistics.median(floor_times)
    print(f"service + driver: median {service:.0f} ms over {len(service_times)} runs "
          f"(min {min(service_times):.0f}, max {max(service_times):.0f})")
    print(f"OpenVPN directly (floor, same run): median {floor:.0f} ms over {len(floor_times)} runs "
          f"(min {min(floor_times):.0f}, max {max(floor_times):.0f})")
    print(f"ratio: {service / floor:.2f} (aim: at most 1.9)")


if __name__ == "__main__":
    main()
