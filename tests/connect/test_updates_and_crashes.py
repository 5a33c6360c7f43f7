"""The updater and the crash reporter as the real `Vaxo` starts them in the lab: an offered newer
version gives the check's requests, log lines and the update popup, and accepting it starts the
maintenance tool with exactly its arguments, which verifies the repository (and refuses one
whose signature does not verify) and installs nothing; the beta setting asks the tester
repository; `kill -SEGV` of `Vaxo` delivers one report to the collector under the user id it
printed; without the handler program it prints none."""

import hashlib
import hmac
import json
import os
import platform
import resource
import secrets
import signal
import subprocess
import time
import uuid
from pathlib import Path

import pytest

from conftest import (SETTINGS_BETA, SETTINGS_GENERAL, UPDATE_OK, VaxoWindow, is_dark_blue,
                      open_settings_section, sign_in, signed_in)
from gui_session import GuiSession, wait_until

UPDATE_TOOL = Path(__file__).resolve().parents[1] / "lab" / "update_repository.sh"
INSTALLED = "2.0.0.4203"
ARCH = "x64" if platform.machine() == "x86_64" else "x32"
CREATED = "Application: Created main window"
# The application id the client hashes the machine id with.
APPLICATION_ID = bytes.fromhex("394a5574b21248ad9fcf0bc66c2bd561")
# The bound for a report to reach the collector after the crash.
DELIVERY_WAIT = 10


def repository_path(channel):
    return f"/client/new-updates/linux/{ARCH}/{channel}/repo"


def publish(lab, version, channel):
    folder = Path(lab["LAB_UPDATES_DIR"] + repository_path(channel))
    subprocess.run([str(UPDATE_TOOL), "publish", str(folder), version, lab["LAB_UPDATE_SIGNING_KEY"]],
                   check=True, capture_output=True, timeout=30)


def application_machine_id(machine_id):
    """The user id the client must derive from this machine id: HMAC-SHA256 keyed with the id
    over the application id, cut to 128 bits and marked as a version 4 UUID."""
    digest = bytearray(hmac.new(bytes.fromhex(machine_id), APPLICATION_ID, hashlib.sha256).digest()[:16])
    digest[6] = (digest[6] & 0x0F) | 0x40
    digest[8] = (digest[8] & 0x3F) | 0x80
    return str(uuid.UUID(bytes=bytes(digest)))


def report_header(report):
    fields = {}
    for line in report.split("frames:\n")[0].splitlines()[1:]:
        name, _, value = line.partition(": ")
        fields[name] = value
    return fields


@pytest.fixture
def no_core_files():
    """A crashed `Vaxo` leaves no core file behind."""
    before = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (0, before[1]))
    yield
    resource.setrlimit(resource.RLIMIT_CORE, before)


def update_session(lab):
    session = GuiSession(lab=lab)
    session.configure(more_deployment={
        "updateBaseAddress": lab["LAB_UPDATES_ADDRESS"], "repositoryVerificationKey": lab["LAB_UPDATE_PUBLIC_KEY"]})
    return session


def tool_entries(session):
    record = session.home / ".local" / "share" / "VAXO" / "maintenancetool.jsonl"
    return [json.loads(line) for line in record.read_text().splitlines()] if record.exists() else []


def accept_update(session, vaxo, window, lab, channel, mark, name, result="verified"):
    """Answers the update popup with Ok; then the program quits and starts the maintenance tool,
    which checks the repository's signature (`result`: "verified", or "bad-signature" for one
    that does not verify) and installs nothing."""
    window.wait_pixel(UPDATE_OK, is_dark_blue, "the update popup")
    session.screenshot(name)
    window.click(*UPDATE_OK)
    vaxo.wait_log("Application: Going to start update")
    assert vaxo.wait(timeout=60) == 0

    arguments = ["--updater", "--add-temp-repository", lab["LAB_UPDATES_ADDRESS"] + repository_path(channel),
                 "--public-key", lab["LAB_UPDATE_PUBLIC_KEY"]]
    wait_until(lambda: [e for e in tool_entries(session) if e["event"] == "finished"], 60,
               "the maintenance tool wrote no result")
    started = [e for e in tool_entries(session) if e["event"] == "started"]
    assert [e["arguments"] for e in started] == [arguments]
    assert vaxo.messages().count(
        "Updater: Maintenance tool with params (" + ", ".join(arguments) + f") started: true, pid: "
        f"{started[0]['pid']}") == 1
    [finished] = [e for e in tool_entries(session) if e["event"] == "finished"]
    assert finished["result"] == result, finished
    if result == "verified":
        assert finished["version"] == "2.0.1.1"
    # The tool fetched the repository and its signature again, and nothing else.
    assert sorted((r["route"], r["path"]) for r in lab.requests(mark)) == sorted([
        ("update-list", repository_path(channel) + "/Updates.xml"),
        ("update-signature", repository_path(channel) + "/Updates.xml.sig")])


def test_a_newer_version_at_start_shows_the_popup_and_ok_starts_the_maintenance_tool(lab):
    lab.scenario({})
    publish(lab, "2.0.1.1", "release")
    publish(lab, "2.0.1.2", "testers")
    mark = len(lab.requests())
    with update_session(lab) as session:
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log(CREATED, timeout=90)
        vaxo.wait_log(f"Current: {INSTALLED}  New: 2.0.1.1    need update: true", timeout=60)
        messages = vaxo.messages()
        assert "Beta updates are: disabled" in messages
        assert f"Updater: Started, path to maintenance tool: {session.workspace.program}/VAXOUninstaller" in messages
        # The list is offered only with its signature verified.
        checks = [(r["method"], r["path"]) for r in lab.requests(mark) if r["route"].startswith("update-")]
        assert sorted(checks) == [("GET", repository_path("release") + "/Updates.xml"),
                                  ("GET", repository_path("release") + "/Updates.xml.sig")]
        with session.display() as display:
            window = VaxoWindow(session, display)
            accept_update(session, vaxo, window, lab, "release", len(lab.requests()), "update-popup-release")


def test_a_list_whose_signature_does_not_verify_asks_nothing_at_start(lab):
    """Whoever answers for the update host cannot make the program ask (and quit): without a
    signature that verifies, no question, and the maintenance tool never starts."""
    lab.scenario({"update-signature": {"raw": "0" * 71}})
    publish(lab, "2.0.1.1", "release")
    with update_session(lab) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]), general={"connectOnStartup": "false"},
                          more_deployment={"updateBaseAddress": lab["LAB_UPDATES_ADDRESS"],
                                           "repositoryVerificationKey": lab["LAB_UPDATE_PUBLIC_KEY"]})
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log(CREATED, timeout=90)
        vaxo.wait_log("Updater: Update list not used: its signature does not verify", timeout=60)
        vaxo.wait_log(f"Current: {INSTALLED}  New:     Skip update")
        # Signed in, the main page shows and no question covers it.
        with session.display() as display:
            window = VaxoWindow(session, display)
            window.wait_pixel((150, 266), lambda p: p[0] > 200 and p[2] < 80, "the Connect button", timeout=60)
            session.screenshot("update-refused-no-question")
            assert not is_dark_blue(window.pixel(*UPDATE_OK))
        assert tool_entries(session) == []
        assert not [m for m in vaxo.messages() if "Maintenance tool" in m]


def test_the_beta_switch_of_the_settings_page_asks_the_tester_repository(lab):
    lab.scenario({})
    publish(lab, INSTALLED, "release")
    publish(lab, "2.0.1.1", "testers")
    mark = len(lab.requests())
    with update_session(lab) as session:
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log(CREATED, timeout=90)
        vaxo.wait_log(f"Current: {INSTALLED}  New: {INSTALLED}    need update: false", timeout=60)
        with session.display() as display:
            window = VaxoWindow(session, display)
            sign_in(window, lab["LAB_USER"], lab["LAB_PASSWORD"])
            vaxo.wait_log(signed_in(lab), timeout=60)
            # Nothing was offered: no popup over the page.
            assert not is_dark_blue(window.pixel(*UPDATE_OK))
            start = len(vaxo.messages())
            open_settings_section(window, SETTINGS_GENERAL)
            window.click(*SETTINGS_BETA)
            vaxo.wait_log(f"Current: {INSTALLED}  New: 2.0.1.1    need update: true", timeout=60, start=start)
            assert "Beta updates are: enabled" in vaxo.messages()[start:]
            checks = [r["path"] for r in lab.requests(mark) if r["route"] == "update-list"]
            assert checks == [repository_path("release") + "/Updates.xml", repository_path("testers") + "/Updates.xml"]
            accept_update(session, vaxo, window, lab, "testers", len(lab.requests()), "update-popup-beta")
        # Kept for the next start.
        assert "enableBetaUpdates=true" in session.settings_file.read_text()


def crash_session(lab, handler=True):
    session = GuiSession(lab=lab)
    session.configure(more_deployment={"crashReportUploadAddress": lab["LAB_CRASH_UPLOAD_ADDRESS"]})
    machine_id = secrets.token_hex(16)
    (session.workspace.root / "etc").mkdir(parents=True, exist_ok=True)
    (session.workspace.root / "etc" / "machine-id").write_text(machine_id + "\n")
    if not handler:
        (session.workspace.program / "crashpad_handler").unlink()
    return session, machine_id


def wait_running(vaxo):
    """Waits until `Vaxo` runs and waits for the service; says where it stood if it does not."""
    try:
        vaxo.wait_log("Application: DaemonProxy started, waiting for connection", timeout=90)
    except AssertionError as error:
        raise AssertionError(f"{error}\n--- standard error:\n" + "\n".join(vaxo.stderr.snapshot()[-30:])) from None


def test_kill_segv_of_vaxo_delivers_one_report_with_the_printed_user_id(lab, no_core_files):
    lab.scenario({})
    mark = len(lab.requests())
    session, machine_id = crash_session(lab)
    with session:
        vaxo = session.start_vaxo(capture_output=True)
        index = vaxo.stdout.wait_for(lambda line: line.startswith("MachineGUID = "), timeout=90)
        printed = vaxo.stdout.snapshot()[index]
        user = printed[len("MachineGUID = "):].rstrip(" ")
        assert user == application_machine_id(machine_id)
        # Running: its log is open and it waits for the service.
        wait_running(vaxo)

        crashed_at = time.monotonic()
        os.kill(vaxo.process.pid, signal.SIGSEGV)
        assert vaxo.process.wait(timeout=30) == -signal.SIGSEGV
        wait_until(lambda: lab.requests(mark, route="crash-report"), DELIVERY_WAIT, "no report at the collector")
        delivered = time.monotonic() - crashed_at
        wait_until(lambda: not session.programs_running("crashpad_handler"), 30, "the handler program is still running")

        [record] = lab.requests(mark, route="crash-report")
        fields = report_header(record["body"])
        assert (fields["user"], fields["signal"], fields["pid"]) == (user, str(signal.SIGSEGV), str(vaxo.process.pid))
        # The machine's own id goes nowhere.
        for secret in (machine_id, str(uuid.UUID(machine_id))):
            assert secret not in record["body"] and secret not in vaxo.stdout_text()
        print(f"report delivered {delivered:.2f} s after the crash")


def test_without_the_handler_program_vaxo_runs_and_prints_no_id(lab, no_core_files):
    lab.scenario({})
    mark = len(lab.requests())
    session, _ = crash_session(lab, handler=False)
    with session:
        vaxo = session.start_vaxo(capture_output=True)
        wait_running(vaxo)
        assert vaxo.process.poll() is None
        vaxo.terminate(timeout=30)
        assert not [line for line in vaxo.stdout.snapshot() if "MachineGUID" in line]
        assert lab.requests(mark, route="crash-report") == []
