"""The system's sleep and wake-up, as logind announces them on the system bus (a private bus with
a fake logind): the program holds a delay lock, hides its window for the sleep and shows it again
after it, and lets the sleep go at once when it has no tunnel to close."""

import re

from gui_session import GuiSession, wait_until


def shown_window(display):
    return wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")[0]


def test_sleep_without_a_tunnel_hides_the_window_until_the_wake_up():
    with GuiSession(logind=True) as session:
        session.configure()
        vaxo = session.start_vaxo()
        vaxo.wait_log("Application: Created main window")
        lock = session.wait_logind_event("inhibit")
        assert (lock["what"], lock["who"], lock["mode"]) == ("sleep", "VAXO", "delay")
        with session.display() as display:
            shown_window(display)

            mark = session.system_sleep(True)
            # Nothing to close: the sleep may go at once.
            session.wait_logind_event("lock-released", start=mark, id=lock["id"])
            hidden = vaxo.wait_log(re.compile(r"^Application: Hide mainwindow Window status: Visible: false "
                                              r"Hidden: true Minimized: (true|false)$"))
            wait_until(lambda: display.find("VAXO") == [], 20, "the window stayed for the sleep")
            assert "Application: Send disconnect signal" not in vaxo.messages()

            mark = session.system_sleep(False)
            resumed = vaxo.wait_log("Application: On power resume, already in normal state", start=hidden)
            assert vaxo.messages().index("Application: processEvents, done", hidden) < resumed
            shown_window(display)
            session.screenshot("sleep-wake-up-shows-the-window")
            # Held again for the next sleep.
            again = session.wait_logind_event("inhibit", start=mark)
            assert again["id"] != lock["id"]
        # No tunnel was closed, so nothing waits to connect again after the wake-up.
        assert not [m for m in vaxo.messages() if m.startswith("Application::restartAfterSleepTimerEvent")]


def test_without_a_system_bus_the_program_runs_without_sleep_events(session):
    session.configure()
    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: Created main window")
    vaxo.wait_log("Application: The system's sleep and wake-up go unnoticed")
