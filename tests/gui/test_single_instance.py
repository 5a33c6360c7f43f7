"""One copy of the desktop program per user: a second start brings the running window to the
front and ends at once, without a log of its own; a running installer of the same user keeps the
program from starting."""

import os
import re
import secrets
import shutil
import subprocess

from gui_session import GuiSession, wait_until


ON_TOP = re.compile(r"^MainWindow: (shown|force to show) on top$")


def shown_window(display):
    return wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")[0]


def settled(run):
    """Waits until the start has brought the window to the front, forced or not."""
    run.wait_log("Application: Main window shown")
    run.wait_log(ON_TOP, start=run.wait_log("Application: Created main window"))


def test_a_second_start_raises_the_first_window_and_ends(session):
    session.configure()
    first = session.start_vaxo()
    settled(first)
    with session.display() as display:
        window = shown_window(display)
        cover = display.cover()
        assert display.stack_position(window) < display.stack_position(cover)
        logs = set(session.log_dir.iterdir())

        second = session.start_vaxo()
        assert second.wait(timeout=30) == 0
        first.wait_log("MainWindow: Another start of the program asks for this window")
        wait_until(lambda: display.stack_position(window) > display.stack_position(cover), 10,
                   "the first window did not come to the front")
        session.screenshot("second-start-raises-the-window")
        display.destroy(cover)
    assert set(session.log_dir.iterdir()) == logs
    assert not [line for line in second.stderr.snapshot() if "Application:" in line]
    assert first.process.poll() is None


def test_a_second_start_shows_a_window_hidden_in_the_tray():
    with GuiSession(tray=True) as session:
        session.configure()
        first = session.start_vaxo()
        # With a tray the window is first minimised into it, then shown: the click must come after.
        settled(first)
        with session.display() as display:
            shown_window(display)
            # A click on the tray icon minimises the shown window, into the tray.
            session.activate_tray_item()
            wait_until(lambda: display.find("VAXO") == [], 20, "the window did not go into the tray")
            second = session.start_vaxo()
            assert second.wait(timeout=30) == 0
            shown_window(display)
            session.screenshot("second-start-shows-the-hidden-window")


def test_a_first_copy_that_died_leaves_no_lock_behind(session):
    session.configure()
    first = session.start_vaxo()
    first.wait_log("Application: Created main window")
    first.kill()
    assert (session.runtime / "VAXO-restore.sock").exists()  # left by the killed copy

    again = session.start_vaxo()
    again.wait_log("Application: Created main window")
    third = session.start_vaxo()
    assert third.wait(timeout=30) == 0
    again.wait_log("MainWindow: Another start of the program asks for this window")


def test_a_running_installer_of_the_same_user_stops_the_start(session):
    # Every GUI test runs its program as the same user: under the installer's usual name this
    # one would stop the starts of the tests beside it. A name of its own (15 characters at
    # most, as the kernel keeps a process name) is seen by this test's program alone.
    name = f"vaxo-inst-{secrets.token_hex(2)}"
    session.configure(more_deployment={"installerProcessName": name})
    installer = session.workspace.top / "bin" / name
    installer.parent.mkdir()
    installer.parent.chmod(0o755)
    shutil.copy2("/usr/bin/sleep", installer)

    # Another user's installer is none of this user's business.
    foreign = subprocess.Popen([str(installer), "300"])
    try:
        vaxo = session.start_vaxo()
        vaxo.wait_log("Application: Created main window")
        vaxo.terminate()
    finally:
        foreign.kill()
        foreign.wait()

    own = subprocess.Popen(session.as_user(installer, "300"))
    try:
        logs = set(session.log_dir.iterdir())
        blocked = session.start_vaxo()
        with session.display() as display:
            box = shown_window(display)
            wait_until(lambda: display.text_lines(box) >= 2, 20, "the warning shows no text")
            session.screenshot("installer-running")
            session.xdotool("windowfocus", "--sync", box)
            session.xdotool("key", "Return")
        assert blocked.wait(timeout=30) == 0
        assert set(session.log_dir.iterdir()) == logs
    finally:
        own.kill()
        own.wait()
