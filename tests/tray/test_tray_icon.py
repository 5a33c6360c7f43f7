"""The tray icon as a desktop sees it: tray-driver hosts a TrayIcon wired as the application wires
it, under Xvfb with a private session bus where fake_tray_host.py plays the StatusNotifier watcher
and host and the notification service. The menu is read and clicked over D-Bus as a tray host does,
the icon is read from the item's pixmap (and saved as PNG under build/screenshots/tray/), the
notifications are recorded by the fake service. Without a tray host the client must do without."""

import pytest

from tray_testing import DesktopSession, argb_pixel, write_png
from vaxo_testing import BUILD_DIR, TEST_BIN_DIR, ScriptedProgram

DRIVER = TEST_BIN_DIR / "tray-driver"
SCREENSHOTS = BUILD_DIR / "screenshots" / "tray"

# The plain colour of each look, read at the middle of the shield's upper part.
ICON_COLOURS = {
    "connected": (0x2E, 0x9E, 0x4F),
    "connecting": (0xE8, 0xA3, 0x17),
    "disconnecting": (0xD9, 0x6A, 0x1A),
    "disconnected": (0x7A, 0x80, 0x88),
    "shutwall": (0xC6, 0x28, 0x28),
}

STARTED, STOPPED, CONNECTED, RECONNECTING, DISCONNECTING, ERROR, PREPARE, NETWORK_ERROR, NETWORK_RESTORED, \
    PING_FAIL = range(10)


def look_of(rgb):
    """The look whose colour this is (the pixmap is our own PNG at its own size: exact colours)."""
    for name, colour in ICON_COLOURS.items():
        if all(abs(a - b) <= 2 for a, b in zip(rgb, colour)):
            return name
    raise AssertionError(f"colour {rgb} is no tray look")


class Tray:
    """The driver program and the tray item it registered in a desktop session."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.program = ScriptedProgram([str(DRIVER)], desktop.env)
        self.program.output.wait_for(lambda line: line == "ready")
        self.item = desktop.wait_item() if desktop.host.events("ready")[0]["host"] else None

    def run(self, command):
        """Runs one command and returns the lines it printed before its "ok"."""
        start = self.mark()
        self.program.command(command)
        end = self.wait_line("ok " + command, start)
        return self.program.output.snapshot()[start:end]

    def menu(self):
        return self.item.menu().texts()

    def look(self):
        pixmap = self.item.largest_pixmap()
        assert pixmap[:2] == (64, 64)
        r, g, b, a = argb_pixel(pixmap, 0.5, 0.22)
        assert a == 255
        return look_of((r, g, b))

    def mark(self):
        return len(self.program.output.snapshot())

    def wait_line(self, text, start):
        return self.program.output.wait_for(lambda line: line == text, start=start)

    def lines_since(self, start):
        return self.program.output.snapshot()[start:]

    def quit(self):
        pid = self.program.process.pid
        assert self.program.close(last_command="quit") == 0
        return pid


@pytest.fixture
def desktop():
    session = DesktopSession()
    yield session
    session.close()


@pytest.fixture
def tray(desktop):
    t = Tray(desktop)
    yield t
    t.program.close(last_command="quit")


def test_starts_stopped_with_connect_show_and_quit(tray):
    # The application reports no possible connection until its pages are ready.
    assert tray.menu() == ["Connect (disabled)", "Show", "-", "Quit"]
    assert tray.look() == "disconnected"
    assert [str(e.raw_label) for e in tray.item.menu().entries()] == ["_Connect", "_Show", "", "_Quit"]
    tray.run("possible 1")
    assert tray.menu() == ["Connect", "Show", "-", "Quit"]


# A walk through every tunnel state, each from more than one predecessor: the menu after each
# step and the look of the icon (kill switch setting on, never fired).
STATE_WALK = [
    (PREPARE, ["Disconnect", "Show", "-", "Quit"], "connecting"),
    (STARTED, ["Disconnect", "Show", "-", "Quit"], "connecting"),
    (CONNECTED, ["Disconnect", "Show", "-", "Quit"], "connected"),
    (RECONNECTING, ["Disconnect", "Show", "-", "Quit"], "connecting"),
    (CONNECTED, ["Disconnect", "Show", "-", "Quit"], "connected"),
    (DISCONNECTING, ["Show", "-", "Quit"], "disconnecting"),
    (STOPPED, ["Connect", "Show", "-", "Quit"], "disconnected"),
    (ERROR, ["Connect", "Show", "-", "Quit"], "shutwall"),
    (PREPARE, ["Disconnect", "Show", "-", "Quit"], "connecting"),
    (NETWORK_ERROR, ["Show", "-", "Quit"], "disconnected"),
    (NETWORK_RESTORED, ["Show", "-", "Quit"], "disconnected"),
    (RECONNECTING, ["Disconnect", "Show", "-", "Quit"], "connecting"),
    (PING_FAIL, ["Show", "-", "Quit"], "disconnected"),
    (ERROR, ["Connect", "Show", "-", "Quit"], "shutwall"),
    (CONNECTED, ["Disconnect", "Show", "-", "Quit"], "connected"),
    (PING_FAIL, ["Show", "-", "Quit"], "disconnected"),
    (STOPPED, ["Connect", "Show", "-", "Quit"], "disconnected"),
]


def test_menu_and_icon_follow_the_tunnel_state(tray):
    tray.run("possible 1")
    SCREENSHOTS.mkdir(parents=True, exist_ok=True)
    seen = []
    for step, (state, menu, look) in enumerate(STATE_WALK):
        tray.run(f"state {state}")
        seen.append((state, tray.menu(), tray.look()))
        if look not in {s[2] for s in seen[:-1]}:
            for pixmap in tray.item.pixmaps():
                write_png(SCREENSHOTS / f"tray-{look}-{pixmap[0]}px.png", pixmap)
        assert seen[-1] == (state, menu, look), f"step {step}"
    # What the tray host is sent includes the 22-pixel size that panels use most.
    assert [p[:2] for p in tray.item.pixmaps()] == [(22, 22), (64, 64)]


def test_fired_kill_switch_offers_its_lift_until_it_is_lifted(tray):
    tray.run("possible 1")
    tray.run(f"state {CONNECTED}")
    # The tunnel drops and the kill switch fires: the icon says so at once.
    tray.run("fired 1")
    assert tray.look() == "shutwall"
    tray.run(f"state {RECONNECTING}")
    assert tray.menu() == ["Disconnect", "Show", "-", "Quit"]
    tray.run(f"state {STOPPED}")
    assert (tray.menu(), tray.look()) == (["Connect", "Show", "Disable shutwall", "-", "Quit"], "shutwall")

    start = tray.mark()
    tray.item.menu().click("Disable shutwall")
    tray.wait_line("signal disableShutWallAction", start)

    # The setting switched off while fired: the entry goes, the icon stays; back on, it returns.
    tray.run("shutwall 0")
    assert (tray.menu(), tray.look()) == (["Connect", "Show", "-", "Quit"], "shutwall")
    tray.run("shutwall 1")
    assert tray.menu() == ["Connect", "Show", "Disable shutwall", "-", "Quit"]
    # The controller's forced stop shows the stopped look, which a fired kill switch keeps red.
    tray.run("stop-forced")
    assert (tray.menu(), tray.look()) == (["Connect", "Show", "Disable shutwall", "-", "Quit"], "shutwall")

    # Lifted: entry and red look go.
    tray.run("fired 0")
    assert (tray.menu(), tray.look()) == (["Connect", "Show", "-", "Quit"], "disconnected")

    # A new connection forgets a fired kill switch.
    tray.run("fired 1")
    tray.run(f"state {CONNECTED}")
    assert (tray.menu(), tray.look()) == (["Disconnect", "Show", "-", "Quit"], "connected")
    tray.run(f"state {STOPPED}")
    assert (tray.menu(), tray.look()) == (["Connect", "Show", "-", "Quit"], "disconnected")


def test_fired_kill_switch_without_the_setting_offers_no_lift(tray):
    tray.run("shutwall 0")
    tray.run(f"state {CONNECTED}")
    tray.run("fired 1")
    tray.run(f"state {STOPPED}")
    assert (tray.menu(), tray.look()) == (["Connect (disabled)", "Show", "-", "Quit"], "shutwall")


# (set-up commands, entry clicked, line the click must produce)
CLICKS = [
    (["possible 1"], "Connect", "signal action connect manually"),
    ([f"state {CONNECTED}"], "Disconnect", "signal action disconnect -"),
    ([], "Show", "window showOnTop"),
    ([], "Quit", "window exitApplication"),
    (["fired 1"], "Disable shutwall", "signal disableShutWallAction"),
]


@pytest.mark.parametrize("setup,label,expected", CLICKS, ids=[c[1] for c in CLICKS])
def test_menu_entries_ask_for_their_verb(tray, setup, label, expected):
    for command in setup:
        tray.run(command)
    start = tray.mark()
    tray.item.menu().click(label)
    index = tray.wait_line(expected, start)
    assert [line for line in tray.lines_since(start)[:index - start]
            if line.startswith(("signal", "window"))] == []


def test_requests_from_the_application_leave_as_actions(tray):
    lines = []
    for request in ("connect", "connect-manually", "disconnect", "reconnect"):
        lines += [line for line in tray.run(f"request {request}") if line.startswith("signal")]
    assert lines == ["signal action connect -", "signal action connect manually", "signal action disconnect -",
                     "signal action reconnect -"]


def test_disabled_entries_do_nothing_when_clicked(tray):
    # A host may still send a click for an entry it showed before it was disabled.
    start = tray.mark()
    tray.item.menu().click("Connect")
    tray.item.menu().click("Show")
    index = tray.wait_line("window showOnTop", start)
    assert "signal action connect manually" not in tray.lines_since(start)[:index - start]


def test_disabled_menu_offers_and_does_nothing(tray):
    tray.run("possible 1")
    tray.run("fired 1")
    tray.run("disable-menu")
    assert tray.menu() == ["Connect (disabled)", "Show (disabled)", "Disable shutwall (disabled)", "-",
                           "Quit (disabled)"]
    start = tray.mark()
    for label in ("Connect", "Show", "Disable shutwall", "Quit"):
        tray.item.menu().click(label)
    # A click on the icon still reaches the window: it comes after the menu clicks.
    tray.item.activate()
    index = tray.wait_line("window showOnTop", start)
    assert [line for line in tray.lines_since(start)[:index - start] if line.startswith(("signal", "window"))] == []
    # The state still changes the menu, but nothing in it is usable.
    tray.run(f"state {CONNECTED}")
    assert tray.menu() == ["Disconnect (disabled)", "Show (disabled)", "-", "Quit (disabled)"]


def test_click_on_the_icon_shows_then_minimises_to_the_tray(tray):
    start = tray.mark()
    tray.item.activate()
    tray.wait_line("window showOnTop", start)
    assert "window-visible true window-minimized false" in tray.run("status")[0]
    start = tray.mark()
    tray.item.activate()
    tray.wait_line("window showMinimizedIfNeeded", start)
    # The tray setting is on: minimised means hidden to the tray.
    assert "window-visible false window-minimized true run-in-tray true" in tray.run("status")[0]
    start = tray.mark()
    tray.item.activate()
    tray.wait_line("window showOnTop", start)
    # A context-menu request is the host's business: the program shows nothing of its own.
    tray.item.context_menu()
    tray.item.activate()
    tray.wait_line("window showMinimizedIfNeeded", start)


# The application's notification texts travel unchanged, with the information icon for 10 s.
NOTIFICATIONS = [
    ("You are connected to VAXO!", "Enjoy your privacy! You are now browsing the internet completely anonymously."),
    ("You’ve disconnected from VAXO!", "You are no longer protected by VAXO. We recommend you connect again."),
    ("Shutwall activated!",
     "You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent exposure."),
    ("Reconnected to VAXO after keys regeneration!",
     "Enjoy your privacy! You are now browsing the internet completely anonymously."),
]


def test_notifications_reach_the_notification_service(tray):
    for title, text in NOTIFICATIONS:
        start = tray.desktop.host.mark()
        tray.run(f"message {title}|{text}")
        event = tray.desktop.host.wait_event("notify", start=start)
        assert (event["summary"], event["body"]) == (title, text)
        assert (event["app_icon"], event["expire_timeout"], event["app_name"]) == ("dialog-information", 10000, "Vaxo")


def test_hidden_icon_shows_no_notification(tray):
    host = tray.desktop.host
    start = host.mark()
    tray.run("visible 0")
    host.wait_event("item-unregistered", start=start)
    assert "in-tray false" in tray.run("status")[0]
    tray.run("message Hidden|not shown")
    tray.run("visible 1")
    tray.item = tray.desktop.wait_item(start=start)
    tray.run("message Shown|again")
    pid = tray.quit()
    host.wait_clients_gone(pid)
    assert [e["summary"] for e in host.events("notify")] == ["Shown"]


def test_tool_tip_shows_the_connection_and_speeds(tray):
    tip = "Connected for: 1 day(s) 01:01:01\\nDownload speed: 999.0 Kbit/s\\nUpload speed: 2.0 Gbit/s"
    tray.run(f"tooltip {tip}")
    assert tray.item.tool_tip() == (tip.replace("\\n", "\n"), "")
    tray.run("tooltip ")
    assert tray.item.tool_tip() == ("", "")


@pytest.mark.parametrize("watcher", [True, False], ids=["watcher-without-host", "no-watcher"])
def test_without_a_tray_host_the_client_does_without(watcher):
    with DesktopSession(watcher=watcher, tray=False) as desktop:
        tray = Tray(desktop)
        try:
            assert tray.run("status")[0] == ("status tray-available false visible true in-tray false "
                                             "window-visible false window-minimized false run-in-tray false")
            # The program keeps its menu and icon up to date for a tray that may come later.
            tray.run(f"state {CONNECTED}")
            assert tray.run("menu")[0] == "menu &Disconnect;&Show;-;&Quit"
            assert look_of(tuple(int(v) for v in tray.run("icon")[0].split()[1:])) == "connected"
            tray.run("message You are connected to VAXO!|Enjoy your privacy!")
        finally:
            pid = tray.quit()
        desktop.host.wait_clients_gone(pid)
        assert desktop.host.events("item-registered") == []
        assert desktop.host.events("notify") == []
