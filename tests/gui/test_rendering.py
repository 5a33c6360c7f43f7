"""What the desktop program loads to draw itself. With Qt Quick's software renderer no OpenGL
driver is loaded at all (it is tens of megabytes of the resident set), and the chart library
comes only with the first page that shows a chart. Software is what a user gets; the window is
drawn through OpenGL only when the environment asks for it."""

import re

import pytest

from gui_session import OPENGL_DRIVER, mapped_files as mapped, wait_until

CHARTS = re.compile(r"/libQt5Charts\.so[^/]*$")
TAB_STATISTICS = (225, 28)
# A point of the connection page's yellow Connect button, and its colour.
CONNECT_PROBE = (150, 266)
CONNECT_YELLOW = (0xec, 0xb4, 0x00)


def test_software_rendering_loads_no_opengl_driver_and_the_charts_only_with_their_page(session_in_lab, lab):
    session = session_in_lab
    session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]))
    session.start_service()
    vaxo = session.start_vaxo()
    vaxo.wait_log("ServerListModel: Request to update")
    pid = vaxo.process.pid
    with session.display() as display:
        [window] = wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")
        # Tab bar, two lines of states, the location and add-on choices and the button.
        wait_until(lambda: display.text_lines(window) >= 6 and display.pixel(window, *CONNECT_PROBE) == CONNECT_YELLOW,
                   20, "the main page is not drawn")
        assert mapped(pid, OPENGL_DRIVER) == []
        assert mapped(pid, CHARTS) == []

        result = session.xdotool("mousemove", "--window", window, *TAB_STATISTICS, "click", "1")
        assert result.returncode == 0, result.stderr
        wait_until(lambda: mapped(pid, CHARTS), 20, "the chart library did not come with the statistics page")
        # The connection page gone; both headers, both totals rows and the charts' labels.
        wait_until(lambda: display.pixel(window, *CONNECT_PROBE) != CONNECT_YELLOW
                   and display.text_lines(window, left=60) >= 5, 20, "the statistics page is not drawn")
        session.screenshot("rendering-software-statistics")
    assert mapped(pid, OPENGL_DRIVER) == []
    assert vaxo.qml_warnings() == []


@pytest.mark.parametrize("name,env,opengl", [
    # As a user starts it: nothing asked, software.
    ("default", {"QT_QUICK_BACKEND": None}, False),
    ("opengl", {"QT_QUICK_BACKEND": "opengl"}, True),
    # The older variable is read first, as Qt reads them.
    ("scene-device-opengl", {"QMLSCENE_DEVICE": "opengl", "QT_QUICK_BACKEND": "software"}, True),
])
def test_software_unless_the_environment_asks_for_another_renderer(session, name, env, opengl):
    session.configure()
    vaxo = session.start_vaxo(**env)
    vaxo.wait_log("Application: Created main window")
    with session.display() as display:
        [window] = wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")
        # The login page: its header, the two fields' captions and the links below the button.
        wait_until(lambda: display.text_lines(window) >= 4, 30, "the login page is not drawn")
        session.screenshot(f"rendering-{name}-login-page")
    assert (mapped(vaxo.process.pid, OPENGL_DRIVER) != []) == opengl
    # "opengl" is no name Qt 5 knows: asked as such it would warn of missing plugins first.
    assert not [line for line in vaxo.log_lines() if "Could not create scene graph context" in line]
    assert vaxo.qml_warnings() == []
