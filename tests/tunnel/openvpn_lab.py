"""The lab, the service in its client namespace and the vaxo-connect driver, shared by the
end-to-end tests and the connect benchmark."""

import os
import select
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from gui_session import LabNetwork, qt_ini_string  # noqa: E402,F401
from vaxo_testing import BIN_DIR, Daemon, LineReader, Workspace, bound  # noqa: E402

IP = "/usr/sbin/ip"

# Three ICMP echoes to argv[1] from a raw socket (root); exit 0 on the first answer.
ICMP_PROBE = r"""
import socket, struct, sys, time
target = sys.argv[1]
def checksum(data):
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xffff)
    return (~(total + (total >> 16))) & 0xffff
s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
s.settimeout(1.0)
for seq in range(3):
    header = struct.pack("!BBHHH", 8, 0, 0, 0x5678, seq) + b"vaxo-lab"
    packet = header[:2] + struct.pack("!H", checksum(header)) + header[4:]
    s.sendto(packet, (target, 0))
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        try:
            data, (source, _) = s.recvfrom(2048)
        except socket.timeout:
            break
        if source == target and data[20] == 0:
            print("reply"); sys.exit(0)
sys.exit(1)
"""


class Lab(LabNetwork):
    """The lab under a name of its own (see LabNetwork)."""

    def __init__(self, prefix="t"):
        super().__init__(prefix)


class ClientSide:
    """A program folder with the service, the OpenVPN stand-ins and the driver; a home folder
    whose client settings carry the lab's certificate authority and key as deployment data."""

    def __init__(self, lab, special_server=None):
        self.lab = lab
        self.workspace = Workspace(programs=("vaxo-daemon", "taskkill"), test_programs=("vaxo-connect",))
        self.workspace.add_program(BIN_DIR / "openvpn/x64/bin/openvpn", "openvpn/x64/bin/openvpn")
        # The driver first asks the service to end a WireGuard tunnel left from an earlier run;
        # without a WireGuard controller in the folder that request would never be answered.
        self.workspace.add_script("wg-pilot", "#!/bin/sh\nexit 0\n")
        self.home = self.workspace.top / "home"
        config = self.home / ".config" / "Vaxo Labs"
        config.mkdir(parents=True)
        ca = Path(lab.facts["LAB_CA"]).read_text()
        key = Path(lab.facts["LAB_STATIC_KEY"]).read_text()
        special = special_server or lab.facts["LAB_SPECIAL_SERVER_IP"]
        (config / "VAXO Client.conf").write_text(
            "[Deployment]\n"
            f"openVpnCertificateAuthority={qt_ini_string(ca)}\n"
            f"openVpnStaticKey={qt_ini_string(key)}\n"
            f"specialServerAddress={special}\n")
        self.password_file = self.workspace.top / "password"
        self.tunnel_log = self.workspace.top / "tunnel.vaxo.log"
        self.daemon = None

    @property
    def env(self):
        env = self.workspace.env
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                   XDG_DATA_HOME=str(self.home / ".local/share"), QT_QPA_PLATFORM="offscreen")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def start_daemon(self):
        self.daemon = Daemon(self.workspace, prefix=self.lab.in_client())
        self.daemon.wait_listening(timeout=15)
        return self.daemon

    def driver(self, password, *args, user=None):
        self.password_file.write_text(password + "\n")
        self.password_file.chmod(0o600)
        return Driver(self, [
            "--user", user or self.lab.facts["LAB_USER"], "--password-file", str(self.password_file),
            "--tunnel-log", str(self.tunnel_log), *args])

    def close(self):
        if self.daemon is not None and self.daemon.process.poll() is None:
            self.daemon.stop(timeout=10)
        self.workspace.cleanup()


class Driver:
    """vaxo-connect in the client namespace; its stdout lines are "<ms> <kind> <text>"."""

    def __init__(self, client, args):
        # It sees the WireGuard sockets its service sees, as a client of an installed service would.
        self.process = subprocess.Popen(client.lab.in_client(*client.workspace.private_run(),
                                                             client.workspace.program / "vaxo-connect", *args),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=client.env)
        self.output = LineReader(self.process.stdout)
        self.log = LineReader(self.process.stderr)

    def events(self, kind):
        found = []
        for line in self.output.snapshot():
            parts = line.split(" ", 2)
            if len(parts) >= 2 and parts[1] == kind:
                found.append(parts[2] if len(parts) == 3 else "")
        return found

    def time_of(self, kind, text):
        for line in self.output.snapshot():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] == kind and parts[2] == text:
                return int(parts[0])
        return None

    def wait_event(self, kind, text, timeout=30.0):
        try:
            return self.output.wait_for(lambda line: line.split(" ", 2)[1:] == [kind, text], timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}\n--- driver log:\n" + "\n".join(self.log.snapshot()[-60:])) from None

    def disconnect(self):
        try:
            self.process.stdin.write(b"\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def wait(self, timeout=30.0):
        """The exit code; a driver still running after `timeout` (stretched by SLOWDOWN) is killed
        and fails the test."""
        try:
            return self.process.wait(timeout=bound(timeout))
        finally:
            self.kill()
            self.output.finish()
            self.log.finish()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def openvpn_pids(lab):
    pids = subprocess.run([IP, "netns", "pids", lab.client_ns], capture_output=True, text=True,
                          timeout=bound(10)).stdout.split()
    found = []
    for pid in pids:
        try:
            if os.readlink(f"/proc/{pid}/exe") == "/usr/sbin/openvpn":
                found.append(int(pid))
        except OSError:
            pass
    return found


def has_tunnel_link(lab):
    links = subprocess.run(lab.in_client("ip", "-o", "link"), capture_output=True, text=True,
                           timeout=bound(10)).stdout
    return " tun0:" in links


def wait_process_end(pid, timeout=15):
    try:
        handle = os.pidfd_open(pid)
    except ProcessLookupError:
        return
    try:
        assert select.select([handle], [], [], bound(timeout))[0], f"process {pid} did not end"
    finally:
        os.close(handle)
