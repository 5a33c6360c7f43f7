"""The lab (once per file) and what the connection tests of the desktop program share: the
program started with the lab's account and connect-on-start, the kill-switch table and traffic
probes in the lab's client namespace, and the main page's look."""

import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
from pathlib import Path

import pytest

from gui_session import GuiSession, LabNetwork, wait_until
from vaxo_testing import bound

LAB_PINGS = Path(__file__).resolve().parents[1] / "lab" / "pings.json"

COMPLETED = "CONNECTION PROCESS COMPLETED"
DISCONNECTED = "DISCONNECTION PROCESS COMPLETED"
ACTIVATED = "FireWallController: New state is active: true, state string: ks_activate_ok"
DEACTIVATED = "FireWallController: New state is active: false, state string: ks_deactivate_ok"
FIRED = ("FireWallController: Shutwall was fired, internet connection will be blocked until shutwall is "
         "deactivated or until connection to the VPN tunnel is established.")
SHUTWALL_TABLE = "table inet vaxo_shutwall"
# The "VPN" status dot of the main page, in window coordinates: green while connected.
VPN_DOT = (32, 89)
# The "DNS" status dot beside it: green once the DNS-leak test of the connection passed.
DNS_DOT = (257, 89)
# The tray menu of each state, as the tray host shows it.
MENU_STOPPED = ["Connect", "Show", "-", "Quit"]
MENU_CONNECTED = ["Disconnect", "Show", "-", "Quit"]
MENU_FIRED = ["Connect", "Show", "Disable shutwall", "-", "Quit"]

PROBE = """
import socket, sys
s = socket.socket()
s.settimeout(float(sys.argv[3]))
try:
    s.connect((sys.argv[1], int(sys.argv[2])))
    print("open")
except OSError as error:
    print(f"errno {error.errno}")
"""


@pytest.fixture(scope="module")
def lab():
    network = LabNetwork("c")
    yield network
    network.close()


@pytest.fixture
def pings(lab):
    """Sets the echo delays of the data centres' ping addresses (ms); the lab's own afterwards."""
    path = Path(lab["LAB_PING_DELAYS"])

    def set_delays(addresses):
        delays = json.loads(LAB_PINGS.read_text())
        delays["addresses"].update(addresses)
        temporary = path.with_suffix(".new")
        temporary.write_text(json.dumps(delays))
        os.replace(temporary, path)

    yield set_delays
    shutil.copyfile(LAB_PINGS, path)


def start_connected(session, lab, env=None, **general):
    """The service and `Vaxo` with the lab's account stored and connect-on-start, kill switch
    on; returns the run once the tunnel is up and the kill switch is in place. `env`: more
    environment for `Vaxo` (a language, a temporary folder)."""
    settings = {"connectOnStartup": "true", "shutWall": "true", "verboseConnectionMessage": "false"}
    settings.update(general)
    session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]), general=settings)
    session.start_service()
    vaxo = session.start_vaxo(**(env or {}))
    vaxo.wait_log(COMPLETED, timeout=90)
    if settings["shutWall"] == "true":
        vaxo.wait_log(ACTIVATED, timeout=30)
    return vaxo


def client_run(lab, *args):
    return subprocess.run(lab.in_client(*args), capture_output=True, text=True, timeout=bound(30))


def has_shutwall_table(lab):
    return SHUTWALL_TABLE in client_run(lab, "nft", "list", "tables").stdout


SEND_PROBE = """
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    s.sendto(b"probe", (sys.argv[1], int(sys.argv[2])))
    print("sent")
except OSError as error:
    print(f"errno {error.errno}")
"""


def send_probe(lab, address, port):
    """A UDP datagram from the client namespace: "sent", or "errno 1" when a firewall rule drops
    it (the kernel says so at once, where a dropped TCP handshake would only time out)."""
    return client_run(lab, "/usr/bin/python3", "-c", SEND_PROBE, address, port).stdout.strip()


def connect_probe(lab, address, port, timeout=5):
    """A TCP connection from the client namespace: "open", or "errno <n>" ("errno None" when
    nothing answered within `timeout` seconds, stretched by SLOWDOWN)."""
    wait = bound(timeout)
    return subprocess.run(lab.in_client("/usr/bin/python3", "-c", PROBE, address, port, wait), capture_output=True,
                          text=True, timeout=wait + bound(30)).stdout.strip()


def route_device(lab, address):
    route = client_run(lab, "ip", "-o", "route", "get", address).stdout
    match = re.search(r" dev (\S+)", route)
    return match.group(1) if match else None


def link_counter(lab, link, name):
    return int(client_run(lab, "cat", f"/sys/class/net/{link}/statistics/{name}").stdout or 0)


def openvpn_pids(lab):
    found = []
    for pid in client_run(lab, "ip", "netns", "pids", lab["LAB_CLIENT_NS"]).stdout.split():
        try:
            if os.readlink(f"/proc/{pid}/exe") == "/usr/sbin/openvpn":
                found.append(int(pid))
        except OSError:
            pass
    return found


def kill_openvpn(lab):
    pids = openvpn_pids(lab)
    assert pids, "no OpenVPN runs in the client namespace"
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


def end_openvpn(lab):
    """Ends whatever OpenVPN still runs in the client namespace (its service may be ending it
    already) and waits until none does."""
    for pid in openvpn_pids(lab):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    wait_until(lambda: not openvpn_pids(lab), 30, "OpenVPN still runs in the client namespace")


def vpn_dot_is_green(display, window, dot=VPN_DOT):
    pixel = display.pixel(window, *dot)
    return pixel is not None and pixel[1] > pixel[0] + 8 and pixel[1] > pixel[2] + 30


def main_window(session, display):
    return wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")[0]


# --- The user's hands: real pointer and key events through xdotool --------------------------

# Points of the main window (500 x 650) a user clicks, in window coordinates, as the pages lay
# them out (see the screenshots of the whole-road test).
TAB_CONNECTION = (75, 30)
TAB_STATISTICS = (225, 30)
TAB_SUPPORT = (375, 30)
# The settings button opens the settings page and, clicked again, goes back to the last tab.
TAB_SETTINGS = (475, 30)
# The settings page's side panel, which unfolds over 200 ms: its foot is drawn last.
SETTINGS_PANEL_FOOT = (45, 600)
SETTINGS_PROTOCOL = (25, 84)
SETTINGS_GENERAL = (25, 134)
# The switches of the protocol section ("Connect using WireGuard", "Connect using TCP 443"; the
# latter is there only while OpenVPN is chosen) and of the general one ("Receive beta updates").
SETTINGS_WIREGUARD = (452, 120)
SETTINGS_TCP = (452, 198)
SETTINGS_BETA = (452, 358)
# "Regenerate key", under the protocol switches while WireGuard is chosen.
SETTINGS_REGENERATE_KEY = (161, 277)
SUPPORT_MESSAGE = (250, 320)
SEND_MESSAGE = (175, 485)
SUPPORT_SENT_OK = (195, 433)
UPDATE_OK = (130, 371)
UPDATE_CANCEL = (290, 371)


def is_dark_blue(pixel):
    """The colour of the side panel and of the popups' buttons."""
    return pixel[2] > pixel[0] + 40 and sum(pixel) < 260


class VaxoWindow:
    """The program's main window on the session's display, driven with xdotool: pointer and
    key events that the X server delivers as a user's, not events sent to the window."""

    def __init__(self, session, display):
        self.session = session
        self.display = display
        self.id = main_window(session, display)

    def _xdotool(self, *args):
        done = self.session.xdotool(*args)
        assert done.returncode == 0, f"xdotool {args}: {done.stderr}"
        return done.stdout

    def click(self, x, y):
        self._xdotool("mousemove", "--window", self.id, x, y, "click", "1")

    def type(self, text):
        """Types into the focused field, key by key."""
        self._xdotool("windowfocus", "--sync", self.id)
        self._xdotool("type", "--delay", "15", text)

    def key(self, *names):
        self._xdotool("windowfocus", "--sync", self.id)
        self._xdotool("key", *names)

    def pixel(self, x, y):
        return self.display.pixel(self.id, x, y)

    def wait_pixel(self, point, test, what, timeout=30):
        """Waits until the pixel at `point` passes `test` (a page or popup has been drawn)."""
        return wait_until(lambda: (lambda p: p is not None and test(p))(self.pixel(*point)), timeout,
                          f"{what} is not shown")


def is_field(pixel):
    """The light grey of an empty text field (the page around it is white)."""
    return all(232 <= value <= 250 for value in pixel)


def sign_in(window, user, password):
    """Signs in on the login page as a user does, once it is drawn: both fields typed, then
    Enter."""
    window.wait_pixel(USERNAME_FIELD, is_field, "the login page")
    window.click(*USERNAME_FIELD)
    window.type(user)
    window.click(*PASSWORD_FIELD)
    window.type(password)
    window.key("Return")


def open_settings_section(window, section):
    """Opens the settings page at a section, once its side panel has unfolded."""
    window.click(*TAB_SETTINGS)
    window.wait_pixel(SETTINGS_PANEL_FOOT, is_dark_blue, "the settings page's side panel")
    window.click(*section)


def signed_in(lab):
    """The log line of a sign-in the service accepted: the credentials went into the store."""
    return f"Keychain: Data stored successfully for account {lab['LAB_WEBSITE_ADDRESS']}"


# --- the pages as a user sees them ------------------------------------------------------------
#
# The program offers no way to ask where an item is, and its QML scene sits in one widget that
# Qt 5 does not open to screen readers; the pages are laid out for the fixed window of 500 x 650
# pixels. Places are window coordinates measured from the screenshots; buttons of the popups are
# found in each screenshot by their colour, so that a popup's layout may change under them.

HEADER_BLUE = "#0c3d6e"
# Where the login page's parts are.
USERNAME_FIELD = (250, 349)
PASSWORD_FIELD = (250, 404)
SIGN_IN = (250, 459)
# A spot of the button beside its text.
SIGN_IN_PROBE = (110, 459)
# A spot of the error box above the form away from its text: "#f1dfdf" while a message shows.
LOGIN_ERROR_BOX = (60, 242)
LOGIN_ERROR_BOX_AREA = (52, 230, 396, 25)
# The main page: the location box, the server box under it when "Choose server manually" is the
# choice, and "Connect" (under the location box, under the server box when that shows).
LOCATION_BOX = (250, 164)
SERVER_BOX = (250, 213)
CONNECT = (250, 266)
CONNECT_WITH_SERVER_BOX = (250, 315)
CONNECT_YELLOW = (0xec, 0xb4, 0x00)
CONNECT_PROBE = (150, 266)
CONNECT_WITH_SERVER_BOX_PROBE = (150, 315)
# The open location list: row i is 38 pixels high from y 148, its flag 30 pixels square at x 407.
LOCATION_ROW_Y = 167
ROW_HEIGHT = 38
FLAG_X = 407
# The progress page's "Cancel connection attempt" and the VPN page's two footer buttons.
CANCEL_ATTEMPT = (249, 367)
CANCEL_ATTEMPT_PROBE = (150, 367)
# Left of every popup (they are 470 pixels wide, centred) and low on the page: light on every
# page, grey under a popup's overlay.
OVERLAY_PROBE = (5, 520)


def near(colour, expected, tolerance=12):
    if isinstance(expected, str):
        expected = tuple(int(expected[i:i + 2], 16) for i in (1, 3, 5))
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class Pages:
    """The window of one `Vaxo` run, seen and driven as a user does: pixels, screenshots of the
    window alone, and the mouse and keyboard through xdotool."""

    def __init__(self, session, vaxo, display):
        self.session = session
        self.vaxo = vaxo
        self.display = display
        main_window(session, display)

    @property
    def window(self):
        """The shown main window, looked up each time: one the program replaced is gone."""
        shown = self.display.find("VAXO")
        return shown[0] if shown else self.display.root

    def origin(self):
        attributes = self.display.attributes(self.window)
        return attributes.x, attributes.y

    def pixel(self, point):
        return self.display.pixel(self.window, *point)

    def wait_colour(self, point, colour, timeout=120.0, what=None):
        def check():
            if self.vaxo.process.poll() is not None:
                raise AssertionError(f"Vaxo exited with {self.vaxo.process.returncode}")
            return near(self.pixel(point), colour)
        wait_until(check, timeout, what or f"{point} does not turn {colour}: {self.pixel(point)}")

    def wait_not_colour(self, point, colour, timeout=60.0, what=None):
        wait_until(lambda: not near(self.pixel(point), colour), timeout,
                   what or f"{point} is still {colour}")

    def overlaid(self):
        """A popup is open: its overlay darkens the page."""
        colour = self.pixel(OVERLAY_PROBE)
        # White under the overlay's two thirds of black; a window not drawn yet is black.
        return colour is not None and all(60 <= value <= 110 for value in colour)

    def wait_popup(self, timeout=120.0):
        wait_until(self.overlaid, timeout, "no popup opened")

    def wait_no_popup(self, timeout=60.0):
        wait_until(lambda: not self.overlaid(), timeout, "the popup did not close")

    def click(self, point):
        x, y = self.origin()
        self._xdotool("mousemove", "--sync", x + point[0], y + point[1])
        self._xdotool("click", "1")

    def type(self, text):
        self._xdotool("type", "--delay", "30", text)

    def key(self, *keys):
        self._xdotool("key", *keys)

    def screenshot(self, name):
        """The window alone as <build>/test-screenshots/<name>.png."""
        path = self.session.screenshot(name)
        x, y = self.origin()
        attributes = self.display.attributes(self.window)
        subprocess.run(["/usr/bin/convert", str(path), "-crop", f"{attributes.width}x{attributes.height}+{x}+{y}",
                        "+repage", str(path)], check=True, capture_output=True, timeout=bound(30))
        return path

    def _xdotool(self, *args):
        answer = self.session.xdotool(*args)
        if answer.returncode != 0:
            raise AssertionError(f"xdotool {args}: {answer.stderr}")


def start_pages(session):
    """`Vaxo` started, with its window shown: (run, Pages). The caller closes the display."""
    vaxo = session.start_vaxo()
    vaxo.wait_log("Application: Created main window", timeout=60)
    display = session.display().__enter__()
    pages = Pages(session, vaxo, display)
    wait_until(lambda: display.distinct_pixels(pages.window) > 8, 120, "the window shows no page")
    return vaxo, pages


def colours_in(screenshot, box):
    """How many different colours a part (x, y, width, height) of a screenshot holds."""
    x, y, width, height = box
    answer = subprocess.run(["/usr/bin/convert", str(screenshot), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                             "-format", "%k", "info:"], capture_output=True, text=True, check=True, timeout=bound(30))
    return int(answer.stdout)


def palette(screenshot, box):
    """The colours of a part (x, y, width, height) of a screenshot: {(r, g, b): pixels}."""
    x, y, width, height = box
    answer = subprocess.run(["/usr/bin/convert", str(screenshot), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                             "-depth", "8", "-format", "%c", "histogram:info:-"],
                            capture_output=True, text=True, check=True, timeout=bound(30))
    colours = {}
    for line in answer.stdout.splitlines():
        match = re.match(r"\s*(\d+): \(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if match:
            count, *rgb = (int(v) for v in match.groups())
            colours[tuple(rgb)] = colours.get(tuple(rgb), 0) + count
    return colours


def ink_width(screenshot, box):
    """The width of what is drawn on the plain background of a part of a screenshot (a line
    of text: its length in pixels), 0 when there is nothing."""
    x, y, width, height = box
    answer = subprocess.run(["/usr/bin/convert", str(screenshot), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                             "-fuzz", "25%", "-trim", "-format", "%w %h %@", "info:"],
                            capture_output=True, text=True, check=True, timeout=bound(30))
    trimmed = int(answer.stdout.split()[0])
    return 0 if trimmed <= 1 else trimmed


def buttons(screenshot, colour=HEADER_BLUE, min_width=60, outlined=False):
    """The buttons of one colour in a screenshot, as (x, y, width, height), left to right and
    top to bottom; each is a solid area of that colour about as high as a button, or with
    `outlined` a frame of that colour (its rounded corners joined by widening it three pixels)."""
    widen = ["-morphology", "Dilate", "Square:3"] if outlined else []
    answer = subprocess.run(
        ["/usr/bin/convert", str(screenshot), "-fuzz", "10%", "-fill", "black", "+opaque", colour, "-fill", "white",
         "-opaque", colour, *widen, "-define", "connected-components:verbose=true", "-connected-components", "8",
         "null:"],
        capture_output=True, text=True, check=True, timeout=bound(60))
    found = []
    for line in answer.stdout.splitlines():
        match = re.match(r"\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) \S+ (\d+) \S+", line)
        if not match or "255,255,255" not in line and "white" not in line and "#FFFFFF" not in line.upper():
            continue
        width, height, x, y = (int(v) for v in match.groups()[:4])
        if outlined:
            x, y, width, height = x + 3, y + 3, width - 6, height - 6
        if min_width <= width and 34 <= height <= 44:
            found.append((x, y, width, height))
    return sorted(found, key=lambda b: (b[1] // 10, b[0]))


def centre(box):
    x, y, width, height = box
    return x + width // 2, y + height // 2


# --- what the runtime tests read back from the client namespace --------------------------------

def outer_disable_ipv6(lab, link=None):
    """The outer link's IPv6 switch (disable_ipv6), as an int."""
    link = link or lab["LAB_CLIENT_IF"]
    return int(client_run(lab, "cat", f"/proc/sys/net/ipv6/conf/{link}/disable_ipv6").stdout)


def restore_outer_ipv6(lab):
    """IPv6 back on the outer link with the lab's address and route: switching IPv6 off on a
    Linux link drops its static addresses, which the lab's later tests need."""
    link = lab["LAB_CLIENT_IF"]
    client_run(lab, "sysctl", "-q", "-w", f"net.ipv6.conf.{link}.disable_ipv6=0")
    client_run(lab, "ip", "addr", "replace", "fd00:18::2/64", "dev", link, "nodad")
    client_run(lab, "ip", "-6", "route", "replace", "default", "via", "fd00:18::1")


def tunnel_default_routes(lab):
    """The IPv4 default routes through a tun link."""
    return [r for r in client_run(lab, "ip", "-4", "route", "show", "default").stdout.splitlines() if " dev tun" in r]


def tunnel_links(lab):
    """The tun links (not the tap adapter the service keeps for the connections)."""
    text = client_run(lab, "ip", "-d", "-o", "link", "show", "type", "tun").stdout
    return [m.group(1) for m in re.finditer(r"^\d+: ([^:@]+)[^\n]* tun type tun\b", text, re.M)]


def hide_in_tray(session):
    """The window into the tray, as a click on the tray icon does: a window with the focus
    gets no notifications."""
    with session.display() as display:
        wait_until(lambda: display.find("VAXO"), 30, "no VAXO window")
        session.activate_tray_item()
        wait_until(lambda: display.find("VAXO") == [], 30, "the window did not go into the tray")


@pytest.fixture
def lab_clean(lab):
    """Whatever a runtime test leaves in the client namespace goes before the next one: the kill
    switch's table, OpenVPN, the outer link's IPv6."""
    yield lab
    end_openvpn(lab)
    client_run(lab, "nft", "delete", "table", "inet", "vaxo_shutwall")
    restore_outer_ipv6(lab)


def wait_menu(session, entries):
    wait_until(lambda: session.tray_menu() == entries, 20, f"the tray menu is not {entries}: {session.tray_menu()}")

@contextlib.contextmanager
def namespace_resolver(session, lab, content):
    """The client namespace's resolver file holding `content` and shared with the session's
    system root (`GuiSession.share_namespace_resolver`): call before the service and `Vaxo`
    start. The lab's own file afterwards."""
    lab_file = Path(lab["LAB_CLIENT_RESOLV_CONF"])
    before = lab_file.read_bytes()
    lab_file.write_bytes(content)
    try:
        yield session.share_namespace_resolver()
    finally:
        lab_file.write_bytes(before)


def nameservers(path):
    """The addresses of the "nameserver" lines of a resolver file, in order."""
    return [line.split()[1] for line in Path(path).read_text().splitlines()
            if line.startswith("nameserver") and len(line.split()) > 1]
