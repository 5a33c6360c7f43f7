"""The desktop program starts in the lab with the real service and the web-API double: its start
lines, the service link's first request, the server list, the location rows on the main page;
and without the service it stays up and keeps trying until the service comes."""

import re

from gui_session import wait_until

# The system-information lines, first in every run's log, in this order.
START_LINES = [
    re.compile(r"^Application: Version: 2\.0\.0\.4203$"),
    re.compile(r"^Application: Branch: release/2\.0\.0$"),
    re.compile(r"^Application: Revision: 9f05fa8c$"),
    re.compile(r"^Application: Settings local storage: /.*/home/\.config/Vaxo Labs/VAXO Client\.conf$"),
    re.compile(r"^Application: Running on \S+ \S+ \(\S+\)$"),
    re.compile(r"^Application: Compiled with Qt 5\.\d+\.\d+, OpenSSL \d\S*, OpenVPN 2\.\d+\.\d+$"),
    re.compile(r"^Application: Current locale: \S+$"),
    re.compile(r"^Application: Processor used is \S.*$"),
    re.compile(r"^Application: vaxo-daemon is running: (true|false)$"),
]
NEW_REQUEST = re.compile(r"New request: '(\d+),(.*)'$")
# Where the connection page's controls are, in window coordinates.
LOCATION_BOX = (250, 164)
MANUAL_ROW = (130, 394)  # the last of the seven location choices in the open list
SERVER_BOX = (250, 212)


def start_lines(run):
    return run.log_lines()[:len(START_LINES)]


def test_the_program_starts_and_shows_the_locations(session_in_lab, lab):
    session = session_in_lab
    session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]))
    daemon = session.start_service()
    mark = len(lab.requests())
    served_from = len(daemon.output.snapshot())

    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: Created main window")
    vaxo.wait_log("ServerListModel: Request to update")

    lines = start_lines(vaxo)
    assert len(lines) == len(START_LINES), lines
    for line, pattern in zip(lines, START_LINES):
        assert "|info] " in line and pattern.search(line.split("] ", 1)[1]), line
    assert lines[-1].endswith("vaxo-daemon is running: true")

    # The service link's first request is the set-up of the network tool.
    index = daemon.output.wait_for(lambda line: NEW_REQUEST.search(line) is not None, timeout=10, start=served_from)
    assert NEW_REQUEST.search(daemon.output.snapshot()[index]).groups() == ("1", "setup init")
    daemon.wait_message("CommandThread: New reply: '1,setup::FINISHED::status::0'")

    entries = lab.requests(mark, route="entry")
    assert [(e["method"], e["path"]) for e in entries] == [("GET", "/v2/api/client/entry")]
    assert [e["form"][0] for e in lab.requests(mark, route="login")] == [["username", lab["LAB_USER"]]]

    with session.display() as display:
        [window] = display.find("VAXO")
        # Tab bar, two lines of states, the location and add-on choices and the button.
        page = wait_until(lambda: display.text_lines(window) >= 6 and display.text_lines(window), 20,
                          "the main page is not drawn")
        session.screenshot("program-start-main-page")

        def click(point, lines, what):
            session.xdotool("mousemove", "--window", window, *point, "click", "1")
            return wait_until(lambda: lines(display.text_lines(window)), 20, what)

        # Automatic, the five countries of the list and manual: seven rows over the page.
        click(LOCATION_BOX, lambda n: n >= page + 6, "the location list did not open")
        session.screenshot("program-start-location-rows")
        # Manual choice: the second list holds the data centres and their servers.
        click(MANUAL_ROW, lambda n: n == page + 1, "the server choice did not appear")
        click(SERVER_BOX, lambda n: n >= page + 8, "the data-centre list did not open")
        session.screenshot("program-start-data-centre-rows")
    # The password travels to the web API only, never into the log.
    assert not [line for line in vaxo.log_lines() if lab["LAB_PASSWORD"] in line]
    assert vaxo.qml_warnings() == []


def test_without_the_service_the_program_stays_up_and_keeps_trying(session_in_lab, lab):
    session = session_in_lab
    session.configure()
    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: Got answer from DaemonProxy, continue")
    vaxo.wait_log("Application: Created main window")
    first_loss = vaxo.wait_log("Application: Daemon proxy disconnected")
    assert "Application: vaxo-daemon is running: false" in vaxo.messages()
    # The channel tries again on its own (every 5 s), and the program is still there.
    retry = vaxo.wait_log("DaemonProxyBase: Connection to vaxo-daemon is not valid, reconnection...", start=first_loss)
    vaxo.wait_log("DaemonProxyBase: Connection to vaxo-daemon is not valid, reconnection...", start=retry + 1)
    assert vaxo.process.poll() is None
    session.screenshot("program-start-without-service")

    daemon = session.start_service()
    served_from = 0
    vaxo.wait_log(re.compile(r"^Application: Daemon proxy connected, got after reconnect state: true, prev "), timeout=20)
    index = daemon.output.wait_for(lambda line: NEW_REQUEST.search(line) is not None, timeout=10, start=served_from)
    assert NEW_REQUEST.search(daemon.output.snapshot()[index]).groups() == ("1", "setup init")
    # Made once, at the first loss: no second window.
    assert vaxo.messages().count("Application: Created main window") == 1
    assert vaxo.qml_warnings() == []
