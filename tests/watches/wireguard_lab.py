"""The client side of a WireGuard connection in the lab: a program folder with the service,
wg-pilot, its tunnel service, the key tool and vaxo-connect; a home whose client settings point at
the lab's web API and name the lab's DNS servers; a private Secret Service for the private key.
Shared by the WireGuard end-to-end tests and the connect benchmark."""

import os
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tunnel"))

from openvpn_lab import ICMP_PROBE, Driver, Lab, qt_ini_string  # noqa: E402,F401
from vaxo_testing import BIN_DIR, Daemon, Workspace, bound  # noqa: E402

SECRET_TOOL = "/usr/bin/secret-tool"

# Sends one datagram to the status port as the user it runs as: argv[1] is the line.
SEND_STATUS = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(sys.argv[1].encode(), ("127.0.0.1", 2000))
"""


class SecretSession:
    """A private session bus with gnome-keyring's Secret Service, unlocked, in the lab's client
    namespace (a bus address may be an abstract socket, which belongs to a network namespace)."""

    def __init__(self, lab, home):
        self.lab = lab
        self.home = home
        run = home / "run"
        run.mkdir(mode=0o700, exist_ok=True)
        self.base_env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": str(run)}
        script = ('eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null; '
                  'echo "BUS=$DBUS_SESSION_BUS_ADDRESS"; exec sleep 600')
        self.process = subprocess.Popen(lab.in_client("/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script),
                                        env=self.base_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, start_new_session=True)
        line = self.process.stdout.readline().strip()
        assert line.startswith("BUS="), line
        self.bus = line[4:]

    def lookup(self, account):
        env = dict(self.base_env, DBUS_SESSION_BUS_ADDRESS=self.bus)
        result = subprocess.run(self.lab.in_client(SECRET_TOOL, "lookup", "server", "VAXO", "user", account), env=env,
                                capture_output=True, text=True, timeout=bound(30))
        return result.stdout if result.returncode == 0 else None

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=bound(10))


class WireGuardClient:
    def __init__(self, lab):
        self.lab = lab
        self.workspace = Workspace(programs=("vaxo-daemon", "taskkill", "wg-pilot", "wireguard"), test_programs=("vaxo-connect",))
        # The key tool in the program folder is Debian's (the build links it).
        self.workspace.add_program(BIN_DIR / "wg", "wg")
        self.home = self.workspace.top / "home"
        config = self.home / ".config" / "Vaxo Labs"
        config.mkdir(parents=True)
        facts = lab.facts
        (config / "VAXO Client.conf").write_text("\n".join([
            "[Deployment]",
            f"webApiAddress={facts['LAB_API_ADDRESS']}",
            f"webSiteAddress={facts['LAB_WEBSITE_ADDRESS']}",
            f"statusHost={facts['LAB_STATUS_HOST']}",
            "webCertificateAuthority=" + qt_ini_string(Path(facts["LAB_WEB_CA"]).read_text()),
            "serviceDnsIPv4=" + qt_ini_string(facts["LAB_WG_DNS"].replace(",", ", ")),
        ]) + "\n")
        self.password_file = self.workspace.top / "password"
        self.tunnel_log = self.workspace.top / "tunnel.vaxo.log"
        self.keyring = SecretSession(lab, self.home)
        self.daemon = None

    @property
    def env(self):
        env = self.workspace.env
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                   XDG_DATA_HOME=str(self.home / ".local/share"), XDG_RUNTIME_DIR=str(self.home / "run"),
                   QT_QPA_PLATFORM="offscreen", DBUS_SESSION_BUS_ADDRESS=self.keyring.bus)
        return env

    def start_daemon(self):
        self.daemon = Daemon(self.workspace, prefix=self.lab.in_client())
        self.daemon.wait_listening(timeout=15)
        return self.daemon

    def driver(self, *args):
        self.password_file.write_text(self.lab.facts["LAB_PASSWORD"] + "\n")
        self.password_file.chmod(0o600)
        return Driver(self, ["--user", self.lab.facts["LAB_USER"], "--password-file", str(self.password_file),
                             "--tunnel-log", str(self.tunnel_log), "--wireguard",
                             "--wireguard-key", self.lab.facts["LAB_WG_PUBLIC_KEY"],
                             "--server", self.lab.facts["LAB_SERVER_IP"], "--port", self.lab.facts["LAB_WG_PORT"],
                             *args])

    def send_status(self, line, as_nobody=True):
        user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if as_nobody else []
        subprocess.run(self.lab.in_client(*user, sys.executable, "-c", SEND_STATUS, line), check=True,
                       timeout=bound(10))

    def echo_through(self, address):
        return subprocess.run(self.lab.in_client(sys.executable, "-c", ICMP_PROBE, address), capture_output=True,
                              timeout=bound(20)).returncode == 0

    def link_exists(self, name="wg-vaxo"):
        return subprocess.run(self.lab.in_client("ip", "link", "show", name), capture_output=True).returncode == 0

    def end_controllers(self):
        """What the next service does first: ends every wg-pilot of this program folder and its tunnel."""
        subprocess.run(self.lab.in_client(*self.workspace.private_run(), self.workspace.program / "wg-pilot", "--log",
                                          self.workspace.top / "stop.log", "terminate"),
                       env=self.workspace.service_env, capture_output=True, timeout=bound(30))

    def close(self):
        if self.daemon is not None and self.daemon.process.poll() is None:
            self.daemon.stop(timeout=15)
        # A controller and tunnel left by a failed test (or by a stopped service) go too.
        self.end_controllers()
        subprocess.run(self.lab.in_client("ip", "link", "del", "wg-vaxo"), capture_output=True)
        self.keyring.close()
        self.workspace.cleanup()
