"""The program's log folder: two files per run, the 30 newest of each kind kept; a folder that
cannot be made or written ends the program before any window, with exit code 1."""

import os
import re
import time

import pytest

from gui_session import wait_until

FAILED = "Main: Initialization of debug subsystem failed"


def user_owned(session, path, directory=False, text=""):
    if directory:
        path.mkdir(parents=True, exist_ok=True)
    else:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    for part in [path, *path.parents]:
        if part == session.home:
            break
        os.chown(part, session.uid, session.gid)
    return path


def test_the_30_newest_logs_of_each_kind_are_kept(session):
    session.configure()
    logs = session.log_dir
    user_owned(session, logs, directory=True)
    now = time.time()
    for kind in ("client", "vaxo"):
        for age in range(35):
            path = user_owned(session, logs / f"2026-01-01--00-00-{age:02d}.{kind}.log", text=kind)
            os.utime(path, (now - 3600 - age * 60, now - 3600 - age * 60))
    # Not a log of either kind: "client.log" has the suffix "log".
    user_owned(session, logs / "client.log")
    user_owned(session, logs / "notes.txt")

    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: DaemonProxy started, waiting for connection")
    names = sorted(p.name for p in logs.iterdir())
    kept = lambda kind: [f"2026-01-01--00-00-{age:02d}.{kind}.log" for age in range(30)]  # noqa: E731
    assert [n for n in names if n.startswith("2026-01-01") and n.endswith(".client.log")] == kept("client")
    assert [n for n in names if n.startswith("2026-01-01") and n.endswith(".vaxo.log")] == kept("vaxo")
    assert vaxo.log_file.name in names
    assert re.fullmatch(r"\d{4}-\d\d-\d\d--\d\d-\d\d-\d\d\.client\.log", vaxo.log_file.name)
    assert {"client.log", "notes.txt"} <= set(names)
    assert len(names) == 30 + 30 + 1 + 2


def make_data_a_file(session):
    data = session.home / ".local" / "share" / "VAXO"
    user_owned(session, data, text="not a folder")
    return f"Debug: init: log directory doesn't exist or mkpath command error: {data}"


def make_logs_a_file(session):
    user_owned(session, session.log_dir, text="not a folder")
    return f"Debug: init: log directory doesn't exist or mkdir command error: {session.log_dir.parent} logs"


def make_logs_foreign(session):
    # The folder is there, but it belongs to someone else: no file can be made in it.
    user_owned(session, session.log_dir, directory=True)
    os.chown(session.log_dir, 0, 0)
    session.log_dir.chmod(0o755)
    return None


@pytest.mark.parametrize("break_folder", [make_data_a_file, make_logs_a_file, make_logs_foreign])
def test_a_log_folder_that_cannot_be_made_ends_the_program(session, break_folder):
    session.configure()
    warning = break_folder(session)
    vaxo = session.start_vaxo()
    assert vaxo.wait(timeout=30) == 1
    errors = vaxo.stderr.snapshot()
    assert [line for line in errors if line.endswith(FAILED)], errors
    if warning:
        assert [line for line in errors if line.endswith(warning)], errors
    assert not [line for line in errors if "Application: Version" in line]
    with session.display() as display:
        assert display.find("VAXO") == []
    if session.log_dir.is_dir():
        assert list(session.log_dir.glob("*.client.log")) == []
