"""The settings page on the real settings object, clicked by a driver: every switch changes the
settings file before the click is answered, launch at logon off removes the autostart entry and
on writes it again, and the account-side switch asks the controller instead of the file. Runs
in a scratch home with a private session bus and an unlocked Secret Service."""

import configparser
import json
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from vaxo_testing import TEST_BIN_DIR

DRIVER = TEST_BIN_DIR / "qml-settings-page-driver"


class Home:
    """A scratch home folder and a session bus with gnome-keyring's Secret Service (unlocked)."""

    def __init__(self):
        self.path = Path(tempfile.mkdtemp(prefix="vaxo-settings-page-"))
        (self.path / "run").mkdir(mode=0o700)
        script = ('eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null; '
                  'echo "BUS=$DBUS_SESSION_BUS_ADDRESS"; exec sleep 300')
        self.bus_proc = subprocess.Popen(["/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script],
                                         env=self.base_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True, start_new_session=True)
        line = self.bus_proc.stdout.readline().strip()
        assert line.startswith("BUS="), line
        self.bus = line[4:]

    def base_env(self):
        return {"HOME": str(self.path), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
                "XDG_RUNTIME_DIR": str(self.path / "run")}

    @property
    def env(self):
        env = self.base_env()
        env.update({"DBUS_SESSION_BUS_ADDRESS": self.bus, "QT_QPA_PLATFORM": "offscreen",
                    "QT_QUICK_BACKEND": "software"})
        return env

    @property
    def settings_file(self):
        return self.path / ".config" / "Vaxo Labs" / "VAXO Client.conf"

    @property
    def autostart_file(self):
        return self.path / ".config" / "autostart" / (DRIVER.name + ".desktop")

    def settings(self):
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        if self.settings_file.exists():
            parser.read_string(self.settings_file.read_text())
        return dict(parser["General"]) if parser.has_section("General") else {}

    def close(self):
        try:
            os.killpg(self.bus_proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.bus_proc.wait(timeout=10)
        shutil.rmtree(self.path, ignore_errors=True)


class Driver:
    def __init__(self, home):
        self.proc = subprocess.Popen([str(DRIVER)], env=home.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        assert line, f"the driver ended: {self.proc.stderr.read()}"
        return line.strip()

    def click(self, name):
        answer = self.send("click " + name)
        assert answer.startswith(f"clicked {name} checked "), answer
        return answer.rsplit(" ", 1)[1]

    def requests(self):
        """What the page asked the controller for since the last time (its reads left out)."""
        self.proc.stdin.write("calls\n")
        self.proc.stdin.flush()
        calls = []
        for line in self.proc.stdout:
            line = line.strip()
            if line == "end":
                return [call for call in calls if call[0].startswith("request")]
            name, args = line[len("call "):].split(" ", 1)
            calls.append((name, json.loads(args)))
        raise AssertionError(f"the driver ended: {self.proc.stderr.read()}")

    def quit(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.flush()
        try:
            self.proc.wait(timeout=30)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


@pytest.fixture
def home():
    h = Home()
    yield h
    h.close()


# The section to show, the switch, its key in the settings file and the value it writes.
SWITCHES = [
    ("btnGeneral", "cbUseShutwall", "shutWall", "false"),
    ("btnGeneral", "cbConnectOnStart", "connectOnStartup", "true"),
    ("btnGeneral", "cbVerboseConnection", "verboseConnectionMessage", "false"),
    ("btnGeneral", "cbRunInTray", "runClientInTray", "false"),
    ("btnGeneral", "cbEnableNotifications", "enableNotifications", "false"),
    ("btnGeneral", "cbEnableBetaUpdates", "enableBetaUpdates", "true"),
    ("btnGeneral", "cbLaunchOnStart", "launchOnStartup", "false"),
    ("btnConnection", "cbUseTCP", "tcp", "true"),
    ("btnConnection", "cbRecommentedEnc", "encryptionDefault", "false"),
    ("btnConnection", "cbStrongEnc", "encryption", "0"),
    ("btnConnection", "cbOpenVPN", "wg_use", "true"),
    ("btnConnection", "cbWireguard", "wg_use", "false"),
    ("btnGeneral", "cbLaunchOnStart", "launchOnStartup", "true"),
    ("btnConnection", "cbStrongEnc", "encryption", "1"),
]


def test_each_switch_writes_the_settings_file_at_once(home):
    # The program's start writes the entry (launch at logon is on by default).
    home.autostart_file.parent.mkdir(parents=True)
    home.autostart_file.write_text("[Desktop Entry]\nType=Application\nName=stand-in\nExec=/bin/true\n")
    driver = Driver(home)
    try:
        before = home.settings()
        for section, switch, key, value in SWITCHES:
            driver.click(section)
            driver.click(switch)
            after = home.settings()
            assert after.get(key) == value, f"{switch}: {key} is {after.get(key)!r}"
            changed = {k for k in before if k in after and before[k] != after[k]}
            assert changed <= {key}, f"{switch} changed {changed}"
            before = after
            if key == "launchOnStartup":
                assert home.autostart_file.exists() == (value == "true"), switch
            assert driver.requests() == [], switch
        entry = home.autostart_file.read_text()
        assert f"Exec={DRIVER}" in entry or f'Exec="{DRIVER}"' in entry, entry
    finally:
        assert driver.quit() == 0


def test_the_ipv6_switch_asks_the_account_and_leaves_the_file_alone(home):
    driver = Driver(home)
    try:
        driver.click("btnGeneral")
        before = home.settings()
        assert driver.click("cbUseIPv6") == "true"
        assert driver.requests() == [("requestSetIPv6", [True])]
        assert home.settings() == before
    finally:
        assert driver.quit() == 0
