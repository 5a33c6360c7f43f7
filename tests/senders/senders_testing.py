"""Helpers for the tests of the kill-switch controller, the route control and the IPv6 binding
control: the driver program that wires them as the application does, and a session that plays
the service through the pipe double."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "service-link"))

from link_testing import Driver, PipeDouble  # noqa: E402,F401
from vaxo_testing import ScriptedProgram, Workspace  # noqa: E402

DRIVER = "senders-driver"


class SendersDriver(Driver):
    """The senders driver, started from the workspace's program folder."""

    def __init__(self, workspace, env, prefix=()):
        ScriptedProgram.__init__(self, [*prefix, str(workspace.program / DRIVER)], env)
        self.wait("ready")

    def signals(self, start=0):
        return self.texts("signal", start)


def staged_workspace(programs=()):
    return Workspace(programs=programs, test_programs=(DRIVER,))


def client_env(workspace):
    """The workspace's system root and a scratch home whose settings file holds the deployment
    data an OpenVPN configuration needs."""
    home = workspace.top / "home"
    config = home / ".config" / "Vaxo Labs"
    config.mkdir(parents=True, exist_ok=True)
    key = "-----BEGIN OpenVPN Static key V1-----\\n" + ("a" * 32 + "\\n") * 16 + "-----END OpenVPN Static key V1-----\\n"
    (config / "VAXO Client.conf").write_text(
        "[Deployment]\n"
        'openVpnCertificateAuthority="-----BEGIN CERTIFICATE-----\\nMIIB\\n-----END CERTIFICATE-----\\n"\n'
        f'openVpnStaticKey="{key}"\n')
    env = workspace.env
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


class Session:
    """The driver's command channel connected to the pipe double, and the requests it sends."""

    def __init__(self, driver, double):
        self.driver = driver
        self.double = double
        self._syncs = 0
        self._markers = 0
        self._reply_ids = 100

    def connect(self):
        self.driver.command("channel")
        self.double.wait_connections(1)
        assert self.double.wait_received(1)[0] == "1,setup init"
        self.driver.wait("signal", "connected")
        return self

    def run(self, *commands):
        """Runs driver commands and waits until the driver has handled them."""
        for command in commands:
            self.driver.command(command)
        self.sync()

    def sync(self):
        self._syncs += 1
        self.driver.command(f"sync {self._syncs}")
        self.driver.wait("sync", str(self._syncs))

    def requests(self):
        """Every request the double has received until now, without its number and without
        "setup init"; the channel writes in order, so a marker request proves the rest is in."""
        self._markers += 1
        marker = f"marker {self._markers}"
        before = len(self.double.texts())
        self.driver.command("send " + marker)
        while True:
            texts = self.double.wait_received(before + 1)
            if any(t.split(",", 1)[1] == marker for t in texts):
                break
            before = len(texts)
        found = [t.split(",", 1)[1] for t in texts]
        return [t for t in found if t != "setup init" and not t.startswith("marker ")]

    def reply(self, name, payload):
        """The service's reply for `name`; returns once the driver has handled it."""
        self._reply_ids += 1
        text = f"{self._reply_ids},{name}::{payload}"
        mark = self.driver.mark()
        self.double.reply(text)
        self.driver.wait_log(f"DaemonProxyBase: Receive: {text}", start=mark)
        self.sync()

    def finish(self, name, code=0):
        self.reply(name, "STARTED::status::0")
        self.reply(name, f"FINISHED::status::{code}")
