"""Credential store (qtkeychain over a real Secret Service in a private D-Bus session) and the
launch-at-logon entry."""

import shutil

import pytest

from link_testing import Driver, staged_workspace

SECRET = "s3cr3t-Pässword"

# A private session bus with gnome-keyring's Secret Service, its login keyring unlocked. The
# daemon writes the new keyring after it answers; reading it half-written spoils the session.
SESSION = ['dbus-run-session', '--', 'sh', '-c',
           'eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null; '
           'i=0; while [ ! -s "$HOME/.local/share/keyrings/login.keyring" ] && [ $i -lt 50 ]; '
           'do sleep 0.1; i=$((i+1)); done; sleep 0.3; exec "$0"']


@pytest.fixture
def workspace():
    ws = staged_workspace()
    (ws.top / "home").mkdir()
    yield ws
    ws.cleanup()


def user_env(workspace, **extra):
    env = {k: v for k, v in workspace.env.items()
           if not k.startswith(("DBUS_", "XDG_", "GNOME_", "DISPLAY", "WAYLAND"))}
    env["HOME"] = str(workspace.top / "home")
    env.update(extra)
    return env


def result(driver, line):
    mark = driver.mark()
    driver.command(line)
    return driver.wait("result", start=mark)[2]


def files_holding(folder, text):
    hits = []
    for path in folder.rglob("*"):
        if path.is_file() and text.encode() in path.read_bytes():
            hits.append(path)
    return hits


@pytest.mark.skipif(not shutil.which("gnome-keyring-daemon"), reason="gnome-keyring is not installed")
def test_keychain_round_trip_keeps_the_secret_out_of_logs(workspace):
    with Driver(workspace, env=user_env(workspace), prefix=SESSION) as driver:
        assert result(driver, f"keychain-write VAXO alice {SECRET}") == "true"
        assert result(driver, "keychain-read VAXO alice") == f"[{SECRET}]"
        assert result(driver, "keychain-write VAXO alice second") == "true"
        assert result(driver, "keychain-read VAXO alice") == "[second]"
        assert result(driver, "keychain-read VAXO bob") == "[]"
        assert result(driver, "keychain-read OTHER alice") == "[]"
        logs = driver.logs()
        assert driver.close() == 0

    assert logs == [
        "Keychain: Data stored successfully for account alice",
        "Keychain: Data restored successfully for account alice",
        "Keychain: Data stored successfully for account alice",
        "Keychain: Data restored successfully for account alice",
        "Keychain: Restoring data failed for account bob, error text: Entry not found",
        "Keychain: Restoring data failed for account alice, error text: Entry not found",
    ]
    # Only the keyring's own (encrypted) files may hold it, and not in the clear.
    assert files_holding(workspace.top, SECRET) == []


def test_keychain_without_a_secret_service_fails_and_stores_nothing(workspace):
    env = user_env(workspace, DBUS_SESSION_BUS_ADDRESS="unix:path=" + str(workspace.top / "no-bus"))
    with Driver(workspace, env=env) as driver:
        assert result(driver, f"keychain-write VAXO alice {SECRET}") == "false"
        assert result(driver, "keychain-read VAXO alice") == "[]"
        logs = driver.logs()
        assert driver.close() == 0
    assert logs[0].startswith("Keychain: Storing data failed for account alice, error text: ")
    assert logs[1].startswith("Keychain: Restoring data failed for account alice, error text: ")
    assert not any(SECRET in line for line in logs)
    assert files_holding(workspace.top, SECRET) == []


def test_autostart_entry_is_written_once_and_removed(workspace):
    home = workspace.top / "home"
    entry = home / ".config/autostart/service-link-driver.desktop"
    with Driver(workspace, env=user_env(workspace)) as driver:
        assert result(driver, "autostart off") == "done"
        assert not entry.exists()
        assert result(driver, "autostart on") == "done"
        assert result(driver, "autostart on") == "done"
        assert sorted(p.name for p in entry.parent.iterdir()) == ["service-link-driver.desktop"]
        text = entry.read_text()
        assert f'Exec="{workspace.program / "service-link-driver"}"\n' in text
        assert text.startswith("[Desktop Entry]\nType=Application\n")
        assert result(driver, "autostart off") == "done"
        assert not entry.exists()
        assert result(driver, "autostart off") == "done"
        assert driver.logs() == []
        assert driver.close() == 0


def test_autostart_follows_xdg_config_home_and_quotes_the_path(workspace):
    odd = workspace.top / "odd $dir%"
    odd.mkdir()
    shutil.copy2(workspace.program / "service-link-driver", odd / "service-link-driver")
    workspace.program = odd
    config = workspace.top / "config"
    with Driver(workspace, env=user_env(workspace, XDG_CONFIG_HOME=str(config))) as driver:
        assert result(driver, "autostart on") == "done"
        text = (config / "autostart/service-link-driver.desktop").read_text()
        assert 'Exec="' + str(odd).replace("$", "\\\\$").replace("%", "%%") + '/service-link-driver"\n' in text
        assert driver.close() == 0
