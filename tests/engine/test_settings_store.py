"""Settings and credentials against a real Secret Service (gnome-keyring in a private D-Bus
session, HOME in a scratch folder): defaults, immediate writes, the credential store round trip,
migrations out of the settings file, and a locked or absent store that must change nothing."""

import configparser
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from vaxo_testing import TEST_BIN_DIR

DRIVER = TEST_BIN_DIR / "engine-settings-driver"
SECRET_TOOL = "/usr/bin/secret-tool"
ACCOUNT = "https://www.vaxo.example"
PRIV = "8GboYh0YF3q1Uy1Z9pXoN4xH6bq5m1Qy7y4wY0bH2Vc="
PUB = "tv8t3l3X6lTzZ8ErFvL7y2bW1m0HnV7OqkT0s9xZrHE="
CREDENTIALS = json.dumps({"username": "alice@example.org", "password": "s3cr3t-Pa55"}, separators=(",", ":"))

FRESH_FILE_KEYS = {
    "shutWall": "true", "connectOnStartup": "false", "verboseConnectionMessage": "true",
    "runClientInTray": "true", "tcp": "false", "enableNotifications": "true",
    "enableBetaUpdates": "false", "location": "", "serverName": "", "addon": "0",
    "connectionFeedbackTimestamp": "0", "encryption": "1", "wg_pub": "", "wg_id": "0",
    "wg_ipv4": "", "wg_ipv6": "", "wg_use": "false", "wg_update_period": "14", "winTun": "true",
    "wg_update_time": None,  # a date-time variant, checked through the driver
}


class Profile:
    """A scratch home folder with the client's settings file and a login keyring (password "pw")."""

    def __init__(self):
        self.home = Path(tempfile.mkdtemp(prefix="vaxo-engine-"))

    @property
    def settings_file(self):
        return self.home / ".config" / "Vaxo Labs" / "VAXO Client.conf"

    def settings(self):
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        if self.settings_file.exists():
            parser.read_string(self.settings_file.read_text())
        if not parser.has_section("General"):
            return {}
        # QSettings quotes a text that holds "=" or "," and escapes its quotes.
        return {key: (value[1:-1].replace('\\"', '"') if len(value) > 1 and value[0] == value[-1] == '"' else value)
                for key, value in parser["General"].items()}

    def env(self, bus=None):
        env = {"HOME": str(self.home), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
               "XDG_RUNTIME_DIR": str(self.home / "run")}
        (self.home / "run").mkdir(mode=0o700, exist_ok=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus or "unix:path=" + str(self.home / "no-bus")
        return env

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


class SecretSession:
    """A private session bus with gnome-keyring's Secret Service; the login keyring unlocked
    with "pw", or left locked."""

    def __init__(self, profile, unlock=True):
        keyring = ("printf pw | gnome-keyring-daemon --unlock --components=secrets" if unlock
                   else "gnome-keyring-daemon --start --components=secrets")
        script = f'eval "$({keyring})" >/dev/null; echo "BUS=$DBUS_SESSION_BUS_ADDRESS"; exec sleep 120'
        self.profile = profile
        self.proc = subprocess.Popen(["/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script],
                                     env=profile.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, start_new_session=True)
        line = self.proc.stdout.readline().strip()
        assert line.startswith("BUS="), line
        self.bus = line[4:]

    @property
    def env(self):
        return self.profile.env(self.bus)

    def lookup(self, account):
        result = subprocess.run([SECRET_TOOL, "lookup", "server", "VAXO", "user", account], env=self.env,
                                capture_output=True, text=True, timeout=30)
        return result.stdout if result.returncode == 0 else None

    def clear(self, account):
        subprocess.run([SECRET_TOOL, "clear", "server", "VAXO", "user", account], env=self.env, timeout=30,
                       check=True)

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)


def run_driver(env, commands, secrets=()):
    """Runs the driver with the commands on its standard input; checks while it runs that no
    command line on the machine holds a secret. Returns (answers, log lines, signals)."""
    proc = subprocess.Popen([str(DRIVER)], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        proc.stdin.write("\n".join(commands) + "\n")
        proc.stdin.flush()
        for secret in secrets:
            for cmdline in Path("/proc").glob("[0-9]*/cmdline"):
                try:
                    assert secret.encode() not in cmdline.read_bytes()
                except OSError:
                    pass
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 0, err
    lines = out.splitlines()
    logs = [line[4:] for line in lines if line.startswith("log ")] + err.splitlines()
    for secret in secrets:
        assert not any(secret in line for line in logs), f"secret in the log: {logs}"
    answers = [line for line in lines if not line.startswith(("log ", "signal "))]
    signals = [line[7:] for line in lines if line.startswith("signal ")]
    return answers, logs, signals


def values(answers):
    return [m.group(1) for m in (re.fullmatch(r"value \[(.*)\]", a) for a in answers) if m]


@pytest.fixture
def profile():
    p = Profile()
    yield p
    p.remove()


@pytest.fixture
def session(profile):
    s = SecretSession(profile)
    yield s
    s.close()


def test_fresh_profile_writes_the_defaults_on_first_save(profile, session):
    props = ["shutWall", "launchOnStartup", "runClientInTray", "enableNotifications", "winTun", "encryption",
             "encryptionDefault", "wireguardUpdatePeriod", "location", "serverName", "wireguardPubKey",
             "wireguardIPv4", "wireguardId", "wireguardUpdateTime", "connectOnStartup", "tcp", "sendLogs",
             "enableBetaUpdates", "verboseConnectionMessage", "wireguardUse", "addon", "connectionFeedbackTimestamp"]
    answers, _, _ = run_driver(session.env, ["settings-new", "get loaded"] + [f"get {p}" for p in props]
                               + ["get cipher", "settings-delete"])
    got = dict(zip(["loaded"] + props + ["cipher"], values(answers)))
    assert got == {"loaded": "true", "shutWall": "true", "launchOnStartup": "true", "runClientInTray": "true",
                   "enableNotifications": "true", "winTun": "true", "encryption": "1", "encryptionDefault": "true",
                   "wireguardUpdatePeriod": "14", "location": "", "serverName": "", "wireguardPubKey": "",
                   "wireguardIPv4": "", "wireguardId": "0", "wireguardUpdateTime": "0", "connectOnStartup": "false",
                   "tcp": "false", "sendLogs": "false", "enableBetaUpdates": "false",
                   "verboseConnectionMessage": "true", "wireguardUse": "false", "addon": "0",
                   "connectionFeedbackTimestamp": "0", "cipher": "CHACHA20-POLY1305"}
    stored = profile.settings()
    assert set(stored) == set(FRESH_FILE_KEYS)
    assert {k: v for k, v in stored.items() if FRESH_FILE_KEYS[k] is not None} == \
        {k: v for k, v in FRESH_FILE_KEYS.items() if v is not None}
    # The epoch survives a round trip through the file.
    answers, _, _ = run_driver(session.env, ["settings-new", "get wireguardUpdateTime"])
    assert values(answers) == ["0"]


def test_changes_are_written_at_once_except_the_two_save_only_keys(profile, session):
    run_driver(session.env, ["settings-new", "settings-delete"])
    answers, _, signals = run_driver(session.env, [
        "settings-new", "set shutWall false", "set location SE", "set enableNotifications false",
        "set enableBetaUpdates true", "set sendLogs true", "set shutWall false", "abort"])
    assert signals.count("shutWallChanged false") == 1  # the same value again: no signal
    stored = profile.settings()
    assert stored["shutWall"] == "false" and stored["location"] == "SE" and stored["sendLogs"] == "true"
    assert stored["enableNotifications"] == "true" and stored["enableBetaUpdates"] == "false"
    answers, _, _ = run_driver(session.env, ["settings-new", "get shutWall", "get enableNotifications",
                                             "get country", "get auto", "get manual"])
    assert values(answers) == ["false", "true", "true", "false", "false"]


def test_location_kinds_and_cipher_names(session):
    cases = [("-", "true", "false", "false"), ("auto", "true", "false", "false"),
             ("manual", "false", "true", "false"), ("SE", "false", "false", "true"),
             ("SWE", "false", "false", "false")]
    commands = ["settings-new"]
    for location, *_ in cases:
        commands += [f"set location {location}", "get auto", "get manual", "get country"]
    commands += ["set encryption 0", "get cipher", "set encryptionDefault false", "get cipher", "get strongest",
                 "set encryption 2", "get cipher", "set encryption 7", "get cipher", "set encryption 1",
                 "get cipher", "get strongest"]
    got = values(run_driver(session.env, commands)[0])
    expected = [v for _, *rest in cases for v in rest] + [
        "CHACHA20-POLY1305", "AES-128-GCM", "false", "CHACHA20-POLY1305", "Unknown", "AES-256-GCM", "true"]
    assert got == expected


def test_no_tray_stores_false_for_run_in_tray(profile, session):
    answers, _, _ = run_driver(session.env, ["settings-new notray", "get runClientInTray", "settings-delete"])
    assert values(answers) == ["false"]
    assert profile.settings()["runClientInTray"] == "false"


def test_launch_at_logon_follows_the_setting(profile, session):
    autostart = profile.home / ".config" / "autostart"
    run_driver(session.env, ["settings-new", "set launchOnStartup false"])
    assert not list(autostart.glob("*.desktop")) if autostart.exists() else True
    run_driver(session.env, ["settings-new", "set launchOnStartup true"])
    assert len(list(autostart.glob("*.desktop"))) == 1
    assert profile.settings()["launchOnStartup"] == "true"


def test_wireguard_key_round_trips_through_the_credential_store(profile, session):
    _, _, signals = run_driver(session.env, [
        "settings-new", f"keypair {PRIV} {PUB}", "keyinfo 42 10.64.0.5 fd00:64::5 1700000000",
        "settings-delete"], secrets=[PRIV])
    assert {f"wireguardPubChanged {PUB}", "wireguardPrivChanged", "wireguardIdChanged 0"} <= set(signals)
    assert "wireguardIdChanged 42" in signals and "wireguardIPv6Changed fd00:64::5" in signals
    assert session.lookup("wg_priv") == PRIV
    text = profile.settings_file.read_text()
    assert PRIV not in text and "wg_priv" not in text
    assert profile.settings()["wg_id"] == "42"

    answers, _, signals = run_driver(session.env, [
        "settings-new", "get priv", "get wireguardPubKey", "get wireguardId", "get wireguardIPv4", "get ipv6",
        "get wireguardUpdateTime", f"keypair {PRIV} {PUB}", "get wireguardId"], secrets=[PRIV])
    assert values(answers) == [PRIV, PUB, "42", "10.64.0.5", "fd00:64::5", "1700000000", "42"]
    assert signals == []  # the stored pair again: nothing changes

    # Public key kept, private key gone from the store: registration starts over.
    session.clear("wg_priv")
    answers, _, _ = run_driver(session.env, ["settings-new", "get wireguardId", "get priv", "settings-delete"])
    assert values(answers) == ["0", ""]
    assert profile.settings()["wg_id"] == "0"


def test_old_private_key_in_the_settings_file_moves_to_the_credential_store(profile, session):
    profile.settings_file.parent.mkdir(parents=True)
    profile.settings_file.write_text(f"[General]\nwg_priv={PRIV}\nwg_pub={PUB}\nwg_id=7\n")
    answers, _, _ = run_driver(session.env, ["settings-new", "get priv", "get wireguardId"], secrets=[PRIV])
    assert values(answers) == [PRIV, "7"]
    assert session.lookup("wg_priv") == PRIV
    assert PRIV not in profile.settings_file.read_text() and "wg_priv" not in profile.settings()


def test_credentials_round_trip_and_are_never_in_the_file(profile, session):
    answers, logs, _ = run_driver(session.env, [
        "user-new", "user-get", f"user-set {CREDENTIALS}", "user-get", f"user-set {CREDENTIALS}", "user-get"],
        secrets=[CREDENTIALS, "s3cr3t-Pa55"])
    assert answers[1] == "user [] dirty false"
    assert answers[3] == f"user [{CREDENTIALS}] dirty false"
    assert sum("Data stored successfully" in line for line in logs) == 1  # the same text again: no write
    assert session.lookup(ACCOUNT) == CREDENTIALS
    assert "s3cr3t" not in (profile.settings_file.read_text() if profile.settings_file.exists() else "")
    answers, _, _ = run_driver(session.env, ["user-new", "user-get"], secrets=["s3cr3t-Pa55"])
    assert answers[1] == f"user [{CREDENTIALS}] dirty false"


def test_old_credentials_in_the_settings_file_move_to_the_credential_store(profile, session):
    profile.settings_file.parent.mkdir(parents=True)
    escaped = CREDENTIALS.replace('"', '\\"')
    profile.settings_file.write_text(f'[General]\nuser="{escaped}"\nshutWall=false\n')
    answers, logs, _ = run_driver(session.env, ["user-new", "user-get"], secrets=["s3cr3t-Pa55"])
    assert answers[1] == f"user [{CREDENTIALS}] dirty false"
    assert "UserSettings: user data moved to keychain storage" in logs
    assert session.lookup(ACCOUNT) == CREDENTIALS
    assert "user" not in profile.settings() and profile.settings()["shutWall"] == "false"
    answers, _, _ = run_driver(session.env, ["user-new", "user-get"])
    assert answers[1] == f"user [{CREDENTIALS}] dirty false"


def store_everything(profile):
    session = SecretSession(profile)
    try:
        run_driver(session.env, ["settings-new", f"keypair {PRIV} {PUB}", "keyinfo 42 10.64.0.5 - 1700000000",
                                 "settings-delete", "user-new", f"user-set {CREDENTIALS}", "user-delete"])
        assert session.lookup("wg_priv") == PRIV and session.lookup(ACCOUNT) == CREDENTIALS
    finally:
        session.close()


def check_everything_kept(profile):
    assert profile.settings()["wg_id"] == "42" and profile.settings()["wg_pub"] == PUB
    session = SecretSession(profile)
    try:
        assert session.lookup("wg_priv") == PRIV and session.lookup(ACCOUNT) == CREDENTIALS
        answers, _, _ = run_driver(session.env, ["settings-new", "get priv", "get wireguardId"])
        assert values(answers) == [PRIV, "42"]
    finally:
        session.close()


@pytest.mark.parametrize("store", ["locked", "absent"])
def test_unavailable_store_at_start_changes_nothing(profile, store):
    store_everything(profile)
    session = SecretSession(profile, unlock=False) if store == "locked" else None
    env = session.env if session else profile.env()
    try:
        answers, logs, _ = run_driver(env, [
            "settings-new", "get wireguardId", "get priv", "save", "settings-delete",
            "user-new", "user-get", "user-delete",
            "settings-new", f"keypair - {PUB}", "get wireguardId", "settings-delete"])
        assert values(answers) == ["42", "", "42"]
        assert "user [] dirty false" in answers
        assert any(line.startswith("Settings: The credential store is not available") for line in logs)
        assert any(line.startswith("UserSettings: The credential store is not available") for line in logs)
    finally:
        if session:
            session.close()
    check_everything_kept(profile)


def test_credentials_that_cannot_be_stored_stay_in_memory_and_out_of_the_file(profile):
    answers, logs, _ = run_driver(profile.env(), ["user-new", f"user-set {CREDENTIALS}", "user-get"],
                                  secrets=["s3cr3t-Pa55"])
    assert answers[2] == f"user [{CREDENTIALS}] dirty true"
    assert any("could not be stored" in line for line in logs)
    assert "s3cr3t" not in (profile.settings_file.read_text() if profile.settings_file.exists() else "")


def test_regen_test_switch_follows_the_file(profile, session):
    proc = subprocess.Popen([str(DRIVER)], env=session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        def ask(command):
            proc.stdin.write(command + "\n")
            proc.stdin.flush()
            lines = []
            while not lines or not lines[-1].startswith(("value", "ok")):
                lines.append(proc.stdout.readline().strip())
            return lines
        ask("settings-new")
        folder = Path(values(ask("appdata"))[0])
        assert values(ask("get wireguardRegenTest")) == ["false"]
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "regen-test").touch()
        assert values(ask("get wireguardRegenTest")) == ["true"]
        # The change signal of that read is printed after its answer; a read with the same answer
        # emits nothing.
        lines = ask("get wireguardRegenTest")
        assert lines[0] == "signal wireguardRegenTestChanged true"
        assert values(lines) == ["true"] and len(lines) == 2
    finally:
        proc.stdin.close()
        proc.wait(timeout=30)
