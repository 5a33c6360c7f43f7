"""How the desktop program starts and ends, without the service: its command line, the screen
scale it takes from the X display, and closing its window."""

import re
from pathlib import Path

import pytest

from gui_session import GuiSession, wait_until


HELP_AND_VERSION = [
    (["--version"], 0, re.compile(r"^VAXO 2\.0\.0\.4203$", re.M)),
    (["--help"], 0, re.compile(r"VAXO desktop client(.|\n)*-c, --clean +Clean ShutWall and DnsKeeper\.")),
    (["-h", "--clean"], 0, re.compile(r"VAXO desktop client(.|\n)*-c, --clean +Clean ShutWall and DnsKeeper\.")),
]


def output_of(vaxo):
    return vaxo.stdout_text() + "\n" + "\n".join(vaxo.stderr.snapshot())


@pytest.mark.parametrize("args,code,output", [
    *HELP_AND_VERSION,
    (["--no-such-option"], 1, re.compile(r"Unknown option 'no-such-option'")),
])
def test_the_command_line(session, args, code, output):
    session.configure()
    vaxo = session.start_vaxo(*args, capture_output=True)
    assert vaxo.wait(timeout=30) == code
    assert output.search(output_of(vaxo)), output_of(vaxo)
    with session.display() as display:
        assert display.find("VAXO") == []


@pytest.mark.parametrize("args,code,output", HELP_AND_VERSION)
def test_help_and_version_need_no_display_and_start_nothing(session, args, code, output):
    # As an administrator asks over ssh: no display at all.
    session.configure()
    vaxo = session.start_vaxo(*args, capture_output=True, DISPLAY=None, XAUTHORITY=None)
    assert vaxo.wait(timeout=30) == code
    assert output.search(output_of(vaxo)), output_of(vaxo)
    # Nothing of a run: no log, no crash report.
    program_data = session.home / ".local" / "share" / "VAXO"
    assert not program_data.exists(), sorted(program_data.rglob("*"))


def unserved_display():
    """A display name no X server on this machine serves."""
    for number in range(6000, 7000):
        if not Path(f"/tmp/.X11-unix/X{number}").exists() and not Path(f"/tmp/.X{number}-lock").exists():
            return f":{number}"
    raise AssertionError("no free display number")


@pytest.mark.parametrize("args,display,lang,said", [
    ([], None, "C.UTF-8", "No display could be opened: DISPLAY is not set. VAXO needs a desktop session."),
    (["--no-such-option"], None, "C.UTF-8",
     "No display could be opened: DISPLAY is not set. VAXO needs a desktop session."),
    ([], "unserved", "C.UTF-8", "No display could be opened at {display}. VAXO needs a desktop session."),
    ([], None, "de_DE.UTF-8",
     "Es konnte keine Anzeige geöffnet werden: DISPLAY ist nicht gesetzt. VAXO benötigt eine Desktop-Sitzung."),
], ids=["unset", "unknown-option", "unserved", "german"])
def test_without_a_display_it_says_so_and_ends_without_a_crash(session, args, display, lang, said):
    session.configure()
    name = unserved_display() if display else None
    vaxo = session.start_vaxo(*args, capture_output=True, DISPLAY=name, XAUTHORITY=None, LANG=lang)
    # An error code of its own; the toolkit's abort would end it by a signal (a negative code).
    assert vaxo.wait(timeout=30) == 1, output_of(vaxo)
    assert said.format(display=name) in vaxo.stderr.snapshot(), output_of(vaxo)
    # Told before anything starts: no crash reporting (it prints its user id), no log, no
    # crash report queued.
    assert vaxo.stdout_text() == ""
    program_data = session.home / ".local" / "share" / "VAXO"
    assert not program_data.exists(), sorted(program_data.rglob("*"))


def test_a_platform_that_needs_no_display_is_left_to_the_toolkit(session):
    session.configure()
    # Nothing asked of Qt Quick either: its default here draws in software, which the
    # offscreen platform needs (it has no OpenGL).
    vaxo = session.start_vaxo(DISPLAY=None, XAUTHORITY=None, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND=None)
    vaxo.wait_log("Application: Created main window")
    assert not [line for line in vaxo.stderr.snapshot() if "No display could be opened" in line]


@pytest.mark.parametrize("option", ["-c", "--clean"])
def test_clean_mode_ends_without_a_window(session, option):
    session.configure()
    vaxo = session.start_vaxo(option)
    assert vaxo.wait(timeout=30) == 0
    messages = vaxo.messages()
    assert messages.index("Application: Clean started") < messages.index("Application: Clean finished")
    assert "Application: DaemonProxy started, waiting for connection" not in messages
    # No service here: the request waits its bounded time and the user is told.
    assert [m for m in messages if m.startswith("Application: The kill switch could not be lifted")]
    with session.display() as display:
        assert display.find("VAXO") == []


def test_closing_the_window_while_not_connected_ends_the_program(session):
    session.configure()
    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: Created main window")
    with session.display() as display:
        window = wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")[0]
        display.request_close(window)
    assert vaxo.wait(timeout=30) == 0
    messages = vaxo.messages()
    for line in ("Application: Quit requested", "Application: Do quit", "Main: The application came out of the main loop",
                 "MainWindow: Object deleted", "Application: ----------- GOOD BYE -----------"):
        assert line in messages, line
    # The first copy's lock and restore socket went with it: the next start is a first copy again.
    again = session.start_vaxo()
    again.wait_log("Application: Created main window")


@pytest.mark.parametrize("screen,dpi,factor,policy,width", [
    # No scaling chosen: the window at its design size.
    ("1280x1024x24", None, "1", "Floor", 500),
    # 150 % on a 1024-pixel screen: 1.5 and 1.4 would not leave a fifth of the screen free.
    ("1280x1024x24", 144, "1.25", "Floor", 625),
    # From 200 % on the toolkit scales by itself.
    ("3840x2160x24", 192, "1", "PassThrough", 1000),
])
def test_the_screen_scale_comes_from_the_display(screen, dpi, factor, policy, width):
    with GuiSession(screen=screen, keyring=False) as session:
        if dpi:
            with session.display() as display:
                display.set_resources(f"Xft.dpi:\t{dpi}\n")
        session.configure()
        vaxo = session.start_vaxo()
        vaxo.wait_log("Application: Created main window")
        errors = vaxo.stderr.snapshot()
        assert f"QT_SCALE_FACTOR={factor}" in errors and f"QT_SCALE_FACTOR_ROUNDING_POLICY={policy}" in errors, errors
        with session.display() as display:
            window = wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")[0]
            assert display.attributes(window).width == width
        session.screenshot(f"scale-{screen.split('x')[1]}-{dpi or 96}")


def test_a_scale_the_user_set_is_kept(session):
    session.configure()
    vaxo = session.start_vaxo(QT_SCALE_FACTOR="1.5")
    vaxo.wait_log("Application: Created main window")
    errors = vaxo.stderr.snapshot()
    assert "QT_SCALE_FACTOR=1.5" in errors and "QT_SCALE_FACTOR_ROUNDING_POLICY=Floor" in errors, errors
    assert not [line for line in errors if line.startswith("qtScaleFactor=")]
