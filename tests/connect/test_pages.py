"""The settings, statistics and support pages of the real `Vaxo` in the lab, used as a user uses
them: clicks and keys through the X server. Every switch of the settings page changes the
settings file at once (launch at logon its autostart entry too), the account-side switches ask
the web-API double; a support message with logs carries the log archive, which holds no secret
and is gone once the message is sent; after traffic through the tunnel the statistics page shows
its totals and both charts, in German as well."""

import base64
import configparser
import io
import os
import re
import subprocess
import zipfile
from pathlib import Path

from conftest import main_window, openvpn_pids, start_connected, vpn_dot_is_green
from gui_session import GuiSession, wait_until

# Places on the window (500 x 650), in window coordinates.
TAB_STATISTICS = (225, 28)
TAB_SUPPORT = (374, 28)
SETTINGS_BUTTON = (474, 28)
SIDE_PROTOCOL = (24, 84)
SIDE_GENERAL = (24, 134)
SWITCH_X = 453
# The settings rows are 34 px high; the first row's middle is 120 px down. On the protocol
# section the two protocol rows come first, then a gap and the connection rows.
ROW_TOP = 120
ROW_HEIGHT = 34
CONNECTION_ROW_TOP = 198
SUPPORT_MESSAGE = (240, 320)
SUPPORT_ATTACH = (40, 446)
SUPPORT_SEND = (175, 485)
# The hour chart: its plot from the top grid line down to just above the zero line.
HOUR_CHART = (60, 140, 400, 76)
# The two series: received green, sent blue (drawn over the green where both are equal).
SERIES_COLOURS = [(0x7b, 0xb0, 0x26), (0x41, 0x99, 0xd7)]

# The general section's switches by row: the setting each one writes.
GENERAL_ROWS = {0: "shutWall", 2: "launchOnStartup", 3: "connectOnStartup", 4: "verboseConnectionMessage",
                5: "runClientInTray", 6: "enableNotifications", 7: "enableBetaUpdates"}
IPV6_ROW = 1
TCP_ROW, COMPRESSION_ROW, RECOMMENDED_ROW, STRONGEST_ROW = 0, 1, 2, 3
WIREGUARD_ROW, OPENVPN_ROW = 0, 1

# The account data of the login answer reach the add-on list.
LOGIN_ANSWERED = "AddonListModel: Request to update"
SUPPORT_ANSWERED = "NetworkApi: Finished https://api.vaxo.test/v3/api/client/support, error code: 0"
ACCOUNT_ANSWERED = "NetworkApi: Finished https://api.vaxo.test/v2/api/client/user, error code: 0"
SUPPORT_FIELDS = ["settings[compression]", "settings[connectOnStartup]", "settings[enableNotifications]",
                  "settings[encryptionDefault]", "settings[encryptionStrong]", "settings[ipv6]",
                  "settings[launchOnStartup]", "settings[runClientInTray]", "settings[shutWall]", "settings[tcp]",
                  "settings[verboseConnectionMessage]", "settings[winTun]"]
MIB = 1024 * 1024


def settings(session):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read_string(session.settings_file.read_text())
    return dict(parser["General"]) if parser.has_section("General") else {}


def autostart_entry(session):
    return session.home / ".config" / "autostart" / "Vaxo.desktop"


def click(session, window, point):
    result = session.xdotool("mousemove", "--window", window, *point, "click", "1")
    assert result.returncode == 0, result.stderr


def wait_setting(session, key, check, what):
    return wait_until(lambda: check(settings(session).get(key)) and settings(session)[key], 10,
                      f"{key} in the settings file {what}: {settings(session).get(key)!r}")


def flip_setting(session, window, point, key, values=("true", "false")):
    """Clicks a switch twice: the file holds the key after the first click, the other value
    after the second."""
    before = settings(session).get(key)
    click(session, window, point)
    first = wait_setting(session, key, lambda value: value is not None and value != before, "after one click")
    click(session, window, point)
    second = wait_setting(session, key, lambda value: value not in (None, first), "after the second click")
    assert {first, second} == set(values)
    return first


def flip_account_switch(session, lab, vaxo, window, point, field):
    """Clicks an account-side switch twice: each click asks the double for the other value,
    and the switch waits for the answer before it can be clicked again."""
    sent = []
    for _ in range(2):
        mark, logged = len(lab.requests(route="user")), len(vaxo.messages())
        click(session, window, point)
        wait_until(lambda: len(lab.requests(route="user")) > mark, 20, f"no account call for {field}")
        vaxo.wait_log(ACCOUNT_ANSWERED, timeout=30, start=logged)
        [request] = lab.requests(route="user")[mark:]
        assert request["method"] == "PUT"
        assert [k for k, _ in request["form"]] == ["username", "password", field]
        assert request["form"][0][1] == lab["LAB_USER"] and request["form"][1][1] == lab["LAB_PASSWORD"]
        sent.append(request["form"][2][1])
    assert sorted(sent) == ["0", "1"], sent


def traffic_above_zero(display, window):
    """Whether the hour chart draws a series above its zero line."""
    left, top, width, height = HOUR_CHART
    for row in display.region(window, left, top, width, height):
        for pixel in row:
            if any(all(abs(a - b) < 40 for a, b in zip(pixel, colour)) for colour in SERIES_COLOURS):
                return True
    return False


def lab_traffic(lab):
    """About a megabyte each way through the tunnel (echo requests to the lab's web host)."""
    result = subprocess.run(lab.in_client("ping", "-q", "-c", "400", "-s", "1200", "-i", "0.005", lab["LAB_WEB_IP"]),
                            capture_output=True, text=True, timeout=60)
    assert " 0% packet loss" in result.stdout, result.stdout


def stored_secret(session, lab, account):
    result = subprocess.run(lab.in_client(*session.as_user("/usr/bin/secret-tool", "lookup", "server", "VAXO",
                                                           "user", account)),
                            env=session.user_env, capture_output=True, text=True, timeout=30)
    return result.stdout.strip() if result.returncode == 0 else ""


def management_password(lab):
    """The password OpenVPN's management interface asks for, read from the file named on
    OpenVPN's command line."""
    for pid in openvpn_pids(lab):
        arguments = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
        at = arguments.index(b"--management")
        return Path(arguments[at + 3].decode()).read_text().strip()
    raise AssertionError("no OpenVPN runs")


def test_every_switch_writes_the_settings_at_once_and_the_account_switches_ask_the_account(lab, pings):
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "false", "shutWall": "false"})
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log(LOGIN_ANSWERED, timeout=60)
        with session.display() as display:
            window = main_window(session, display)
            wait_until(lambda: display.text_lines(window) >= 6, 30, "the main page is not drawn")
            click(session, window, SETTINGS_BUTTON)
            wait_until(lambda: display.text_lines(window, left=60) >= 9, 20, "the settings page is not drawn")
            session.screenshot("pages-settings-general")

            # Launch at logon is the autostart entry, there from the start.
            wait_until(lambda: autostart_entry(session).exists(), 20, "no autostart entry")
            for row, key in GENERAL_ROWS.items():
                point = (SWITCH_X, ROW_TOP + ROW_HEIGHT * row)
                if key == "launchOnStartup":
                    click(session, window, point)
                    wait_setting(session, key, lambda value: value == "false", "after switching it off")
                    assert not autostart_entry(session).exists()
                    click(session, window, point)
                    wait_setting(session, key, lambda value: value == "true", "after switching it on")
                    assert "Exec=" in autostart_entry(session).read_text()
                else:
                    flip_setting(session, window, point, key)
            flip_account_switch(session, lab, vaxo, window, (SWITCH_X, ROW_TOP + ROW_HEIGHT * IPV6_ROW),
                                "data[ipv6_enabled]")

            click(session, window, SIDE_PROTOCOL)
            wait_until(lambda: display.text_lines(window, left=60) >= 6, 20, "the protocol section is not drawn")
            session.screenshot("pages-settings-protocol")
            connection_row = lambda row: (SWITCH_X, CONNECTION_ROW_TOP + ROW_HEIGHT * row)
            # The two protocols exclude each other: one switch on, the other off.
            click(session, window, (SWITCH_X, ROW_TOP + ROW_HEIGHT * WIREGUARD_ROW))
            wait_setting(session, "wg_use", lambda value: value == "true", "after choosing WireGuard")
            click(session, window, (SWITCH_X, ROW_TOP + ROW_HEIGHT * OPENVPN_ROW))
            wait_setting(session, "wg_use", lambda value: value == "false", "after choosing OpenVPN")
            flip_setting(session, window, connection_row(TCP_ROW), "tcp")
            flip_account_switch(session, lab, vaxo, window, connection_row(COMPRESSION_ROW),
                                "data[compression_enabled]")
            # Without the recommended suite the strongest-cipher switch shows and writes the
            # cipher; with it again that row hides.
            click(session, window, connection_row(RECOMMENDED_ROW))
            wait_setting(session, "encryptionDefault", lambda value: value == "false", "after switching it off")
            # The cipher is stored as its number: AES-256-GCM 1 when on, AES-128-GCM 0 when off.
            flip_setting(session, window, connection_row(STRONGEST_ROW), "encryption", values=("0", "1"))
            session.screenshot("pages-settings-ciphers")
            click(session, window, connection_row(RECOMMENDED_ROW))
            wait_setting(session, "encryptionDefault", lambda value: value == "true", "after switching it on")
        assert not [line for line in vaxo.log_lines() if lab["LAB_PASSWORD"] in line]


def seed_client_logs(session):
    """Twelve old client logs a minute apart and, newer than all of them, one of 6 MiB: the
    archive takes the ten newest files of the folder and leaves out the big one."""
    folder = session.log_dir
    for part in (folder.parent, folder):
        part.mkdir(exist_ok=True)
        os.chown(part, session.uid, session.gid)
        part.chmod(0o700)
    now = os.path.getmtime(session.settings_file)
    small = []
    for number in range(12):
        path = folder / f"2026-01-01--00-{number:02d}-00.client.log"
        path.write_text(f"[2026-01-01T00:{number:02d}:00.000|info] Application: An earlier run {number}\n")
        stamp = now - 7200 + 60 * number
        os.utime(path, (stamp, stamp))
        small.append(path.name)
    big = folder / "2026-01-02--00-00-00.client.log"
    with open(big, "wb") as handle:
        handle.truncate(6 * MIB)
    os.utime(big, (now - 3600, now - 3600))
    for path in folder.iterdir():
        os.chown(path, session.uid, session.gid)
    # Newest first.
    return list(reversed(small)), big.name


def test_support_with_logs_sends_the_archive_without_secrets_and_removes_it(lab, pings):
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]))
        small, big = seed_client_logs(session)
        temporary = session._user_folder(session.workspace.top / "tmp", 0o700)
        vaxo = start_connected(session, lab, env={"TMPDIR": str(temporary)})
        secrets = {"the account password": lab["LAB_PASSWORD"], "the management password": management_password(lab),
                   "the WireGuard private key": stored_secret(session, lab, "wg_priv")}
        assert all(secrets.values()), secrets
        # The double holds its answer: the archive is looked at while the message is on its way.
        lab.scenario({"support": {"delay": 15, "json": {"success": True}}})
        message = "The tunnel drops every hour."
        with session.display() as display:
            window = main_window(session, display)
            click(session, window, TAB_SUPPORT)
            wait_until(lambda: display.text_lines(window) >= 8, 20, "the support page is not drawn")
            click(session, window, SUPPORT_MESSAGE)
            session.xdotool("type", "--delay", "20", message)
            click(session, window, SUPPORT_ATTACH)
            wait_setting(session, "sendLogs", lambda value: value == "true", "after attaching the logs")
            session.screenshot("pages-support-filled")
            mark = len(lab.requests(route="support"))
            click(session, window, SUPPORT_SEND)
            wait_until(lambda: len(lab.requests(route="support")) > mark, 60, "no support message")
            folders = list(temporary.iterdir())
            [request] = lab.requests(route="support")[mark:]

            # The archive waits in a folder of its own that only the user can open.
            assert len(folders) == 1 and folders[0].stat().st_mode & 0o777 == 0o700, folders
            [archive_file] = list(folders[0].iterdir())
            assert re.fullmatch(r"vaxologs-\d{4}-\d\d-\d\d--\d\d-\d\d-\d\d\.zip", archive_file.name)
            assert archive_file.stat().st_mode & 0o777 == 0o600
            archive = base64.b64decode(dict(request["form"])["archive"], validate=True)
            assert archive_file.read_bytes() == archive

            vaxo.wait_log(SUPPORT_ANSWERED, timeout=60)
            wait_until(lambda: not list(temporary.iterdir()), 20, "the archive is still there after sending")
        lab.scenario({})

        # The form: user, e-mail, message, then the diagnostic fields in key order.
        names = [name for name, _ in request["form"]]
        assert names == ["username", "email", "message", "archive", *SUPPORT_FIELDS,
                         "shutwall[activated]", "shutwall[timestamp]"]
        fields = dict(request["form"])
        assert fields["username"] == lab["LAB_USER"]
        assert fields["email"] == "lab-user@lab.vaxo.test"
        assert fields["message"] == message
        stored = settings(session)
        for key in ("connectOnStartup", "shutWall", "verboseConnectionMessage"):
            assert fields[f"settings[{key}]"] == {"true": "1", "false": "0"}[stored[key]], key
        assert fields["settings[ipv6]"] in ("0", "1") and fields["settings[compression]"] in ("0", "1")
        assert fields["shutwall[activated]"] == "1"
        assert re.fullmatch(r"\d+", fields["shutwall[timestamp]"])
        assert request["body"].split("&")[4].startswith("settings%5Bcompression%5D=")
        headers = [name for name, _ in request["headers"]]
        assert "Vaxo-Software" in headers and "Accept" in headers

        # The archive: comment, bare entry names, deflated; the client folder's ten newest
        # files without the big one. The service's log is root's alone: the program's user
        # cannot read it, so it is not packed.
        with zipfile.ZipFile(io.BytesIO(archive)) as packed:
            assert packed.comment == b"VAXO logs"
            entries = packed.infolist()
            entry_names = [entry.filename for entry in entries]
            assert all(entry.compress_type == zipfile.ZIP_DEFLATED for entry in entries)
            assert not [name for name in entry_names if "/" in name]
            assert "netif.txt" in entry_names
            assert vaxo.log_file.name in entry_names
            assert big not in entry_names
            assert [name for name in small if name in entry_names] == small[:6], entry_names
            assert not [name for name in entry_names if name.endswith(".vaxo-daemon.log")], entry_names
            netif = packed.read("netif.txt").decode()
            assert "ip address show" in netif and "ip route show" in netif and "tun0" in netif
            for entry in entries:
                content = packed.read(entry)
                for what, secret in secrets.items():
                    assert secret.encode() not in content, f"{what} is in {entry.filename}"
        for what, secret in secrets.items():
            assert secret not in request["body"], f"{what} is in the support message"


def test_the_statistics_page_after_a_connected_run_in_german(lab, pings):
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_connected(session, lab, env={"LANG": "de_DE.UTF-8", "LC_CTYPE": "C.UTF-8"})
        assert "Application: Current locale: de_DE" in vaxo.messages()
        lab_traffic(lab)
        with session.display() as display:
            window = main_window(session, display)
            wait_until(lambda: vpn_dot_is_green(display, window), 20, "the main page does not show the tunnel up")
            click(session, window, TAB_STATISTICS)
            # The connection page's speed chart is where the hour chart comes: gone first.
            wait_until(lambda: not vpn_dot_is_green(display, window), 20, "the statistics page is not shown")
            # The hour's traffic is a record per minute: the line rises at the next whole minute.
            wait_until(lambda: traffic_above_zero(display, window), 150, "the hour chart shows no traffic")
            # Both headers, both totals rows and both charts' labels.
            assert display.text_lines(window, left=60) >= 5
            session.screenshot("pages-statistics-de")
            click(session, window, TAB_SUPPORT)
            wait_until(lambda: display.text_lines(window) >= 8, 20, "the support page is not drawn")
            session.screenshot("pages-support-de")
            click(session, window, SETTINGS_BUTTON)
            wait_until(lambda: display.text_lines(window, left=60) >= 9, 20, "the settings page is not drawn")
            session.screenshot("pages-settings-de")
        assert vaxo.qml_warnings() == []
