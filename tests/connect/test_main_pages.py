"""The pages of `Vaxo` as a user meets them, under Xvfb in the lab with the real service and
the web-API double: the login form typed into with xdotool, the location lists with the double's
data centres, a connection made from the pages through the progress page to the VPN page.
Every page is saved as a screenshot under build/test-screenshots to be looked at."""

import re
import subprocess

from conftest import (CANCEL_ATTEMPT, CANCEL_ATTEMPT_PROBE, COMPLETED, CONNECT_PROBE, CONNECT_WITH_SERVER_BOX,
                      CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW, SIGN_IN_PROBE, DISCONNECTED,
                      FLAG_X, HEADER_BLUE, LOCATION_BOX, LOCATION_ROW_Y, LOGIN_ERROR_BOX, LOGIN_ERROR_BOX_AREA,
                      PASSWORD_FIELD, ROW_HEIGHT, SERVER_BOX, SIGN_IN, USERNAME_FIELD, buttons, centre, client_run,
                      colours_in, ink_width, palette, start_pages, vpn_dot_is_green)
from gui_session import GuiSession, wait_until

# The drawn length of each login message in the error box (one line of 13 pixel Roboto), so
# that a screenshot tells which one shows.
USERNAME_REQUIRED_WIDTH = 124
PASSWORD_REQUIRED_WIDTH = 175
INCORRECT_CREDENTIALS_WIDTH = 148
ERROR_BOX_PINK = "#f1dfdf"
# The open location list: automatic, the five countries of the lab's data centres, manual.
MANUAL_ROW = 6
COUNTRY_ROWS = range(1, 6)
# The open server list scrolls to the box's row; with no server stored that is the first
# server (row 1), and row r is then centred at 188 + 38 r.
SERVER_ROW_Y = 188
AMSTERDAM_SERVER_ROW = 4
HEADING_ROWS = (3, 5, 7, 10)
AMSTERDAM_SERVER = "NL-LAB-001 (198.18.0.41)"
AMSTERDAM_SERVER_IP = "198.18.0.41"
# The lab's two servers behind that address (ports 1194 and 443) give out their own subnets.
AMSTERDAM_SUBNETS = ("10.8.0.", "10.11.0.")
# The row under the pointer (the one just opened from) is highlighted; a spot right of its text.
HIGHLIGHT_BLUE = "#4796fd"
HIGHLIGHT_PROBE_X = 330
PROGRESS_LOGO_BOTTOM = 215
# The VPN page's footer: its flag, and "Disconnect" above "Reconnect" at the right.
VPN_FLAG = (10, 565, 60, 60)
DISCONNECT = (415, 573)


def is_dutch_flag(colours):
    """Red, white and blue stripes; Sweden's flag (of the lab's first data centre) is blue with
    a yellow cross."""
    red = sum(n for (r, g, b), n in colours.items() if r > 140 and g < 90 and b < 90)
    yellow = sum(n for (r, g, b), n in colours.items() if r > 180 and g > 150 and b < 100)
    return red > 300 and yellow == 0


def login_forms(lab, mark):
    return [dict(entry["form"]) for entry in lab.requests(mark, route="login")]


def error_width(pages, name):
    shot = pages.screenshot(name)
    return ink_width(shot, LOGIN_ERROR_BOX_AREA)


def test_login_page_checks_the_fields_and_signs_in_with_what_was_typed(lab):
    mark = len(lab.requests())
    with GuiSession(lab=lab) as session:
        session.configure(general={"connectOnStartup": "false"})
        session.start_service()
        vaxo, pages = start_pages(session)
        pages.wait_colour(SIGN_IN_PROBE, HEADER_BLUE)
        shot = pages.screenshot("pages-login")
        assert [centre(b) for b in buttons(shot)] == [SIGN_IN]
        assert not pages.overlaid()

        # Both fields empty: only the first message, and nothing goes out.
        pages.click(SIGN_IN)
        pages.wait_colour(LOGIN_ERROR_BOX, ERROR_BOX_PINK)
        assert error_width(pages, "pages-login-empty-fields") == USERNAME_REQUIRED_WIDTH

        # A name but no password: the second message instead.
        pages.click(USERNAME_FIELD)
        pages.type(lab["LAB_USER"])
        pages.click(SIGN_IN)
        wait_until(lambda: error_width(pages, "pages-login-no-password") != USERNAME_REQUIRED_WIDTH, 30,
                   "the message did not change")
        assert error_width(pages, "pages-login-no-password") == PASSWORD_REQUIRED_WIDTH
        assert login_forms(lab, mark) == []

        # A wrong password reaches the double as typed and is refused.
        pages.click(PASSWORD_FIELD)
        pages.type("wrong horse")
        pages.key("Return")
        wait_until(lambda: login_forms(lab, mark), 30, "no login request")
        wait_until(lambda: error_width(pages, "pages-login-wrong-password") != PASSWORD_REQUIRED_WIDTH, 30,
                   "the message did not change")
        assert error_width(pages, "pages-login-wrong-password") == INCORRECT_CREDENTIALS_WIDTH
        assert [(f["username"], f["password"]) for f in login_forms(lab, mark)] == [(lab["LAB_USER"], "wrong horse")]

        # The right one signs in: the main page with the location page.
        pages.click(PASSWORD_FIELD)
        pages.key("ctrl+a")
        pages.type(lab["LAB_PASSWORD"])
        pages.click(SIGN_IN)
        pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
        pages.screenshot("pages-main")
        forms = login_forms(lab, mark)
        assert [(f["username"], f["password"]) for f in forms][-1] == (lab["LAB_USER"], lab["LAB_PASSWORD"])
        assert len(forms) == 2


class HeldServer:
    """The lab's server at one address answers nothing while held: a connection attempt to it
    stays on its first step until it is let go. Held before the server side's address
    translation, which hands the data centres' addresses to the servers behind them."""

    def __init__(self, lab, address):
        self.lab = lab
        self.table = f"pagehold{lab.name}"
        self.nft(f"add table inet {self.table}\n"
                 f"add chain inet {self.table} held {{ type filter hook prerouting priority raw; }}\n"
                 f"add rule inet {self.table} held ip daddr {address} udp dport {{ 1194, 443 }} drop\n")

    def nft(self, script):
        subprocess.run(["/usr/sbin/ip", "netns", "exec", self.lab["LAB_SERVER_NS"], "nft", "-f", "-"], input=script,
                       text=True, check=True, capture_output=True, timeout=30)

    def release(self):
        if self.table:
            self.nft(f"delete table inet {self.table}\n")
            self.table = None


def test_location_lists_show_the_data_centres_and_a_chosen_server_is_connected_through_the_progress_page(lab, pings):
    pings({})
    with GuiSession(lab=lab) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "false", "shutWall": "false",
                                   "verboseConnectionMessage": "false"})
        session.start_service()
        vaxo, pages = start_pages(session)
        pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
        vaxo.wait_log(re.compile(r"DataCenterListModel: Best datacenter in "), timeout=60)
        measured = [m for m in vaxo.messages() if m.startswith("NetworkTest: Ping for IP: 192.0.2.")]
        assert len(measured) >= 5, measured

        # The location list: automatic, one entry per country with its flag, manual.
        pages.click(LOCATION_BOX)
        pages.wait_colour((HIGHLIGHT_PROBE_X, LOCATION_ROW_Y - 7), HIGHLIGHT_BLUE)
        shot = pages.screenshot("pages-location-list")
        for row in COUNTRY_ROWS:
            assert colours_in(shot, (FLAG_X, LOCATION_ROW_Y + ROW_HEIGHT * row - 15, 30, 30)) > 8, row
        for row in (0, MANUAL_ROW):
            assert colours_in(shot, (FLAG_X, LOCATION_ROW_Y + ROW_HEIGHT * row - 15, 30, 30)) <= 2, row
        pages.click((250, LOCATION_ROW_Y + ROW_HEIGHT * MANUAL_ROW))
        pages.wait_colour(CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW)
        shot = pages.screenshot("pages-location-manual")
        # The closed server box shows its server's flag.
        assert colours_in(shot, (394, 200, 28, 28)) > 8

        # The server list: each data centre with its flag and ping, its servers below.
        pages.click(SERVER_BOX)
        pages.wait_colour((HIGHLIGHT_PROBE_X, SERVER_ROW_Y + ROW_HEIGHT - 7), HIGHLIGHT_BLUE)
        shot = pages.screenshot("pages-location-servers")
        for row in HEADING_ROWS:
            assert colours_in(shot, (FLAG_X, SERVER_ROW_Y + ROW_HEIGHT * row - 15, 30, 30)) > 8, row
        assert colours_in(shot, (FLAG_X, SERVER_ROW_Y + ROW_HEIGHT * AMSTERDAM_SERVER_ROW - 15, 30, 30)) <= 2

        held = HeldServer(lab, AMSTERDAM_SERVER_IP)
        try:
            mark = len(vaxo.messages())
            pages.click((250, SERVER_ROW_Y + ROW_HEIGHT * AMSTERDAM_SERVER_ROW))
            pages.wait_colour(CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW)
            pages.screenshot("pages-location-chosen")
            pages.click(CONNECT_WITH_SERVER_BOX)
            vaxo.wait_log(f"QmlApp: Selected server: {AMSTERDAM_SERVER} ", timeout=30, start=mark)

            # The progress page stays on its first step while the server is silent.
            pages.wait_colour(CANCEL_ATTEMPT_PROBE, HEADER_BLUE)
            shot = pages.screenshot("pages-progress")
            # Under the turning logo (whose blues may pass for a button) one button only.
            assert [centre(b) for b in buttons(shot) if b[1] > PROGRESS_LOGO_BOTTOM] == [CANCEL_ATTEMPT]
            held.release()
            vaxo.wait_log(COMPLETED, timeout=90, start=mark)
        finally:
            held.release()
        assert f"QmlApp: Start connection to VPN : {AMSTERDAM_SERVER_IP} (1194,443) " in vaxo.messages()[mark:]
        address = client_run(lab, "ip", "-o", "-4", "addr", "show", "dev", "tun0").stdout
        assert any(f"inet {subnet}" in address for subnet in AMSTERDAM_SUBNETS), address

        # The VPN page: its footer with the server's flag and the two buttons.
        wait_until(lambda: vpn_dot_is_green(pages.display, pages.window), 60, "the VPN dot is not green")
        # The flag's picture may come a moment after the page; it is the server's country's.
        wait_until(lambda: colours_in(pages.screenshot("pages-vpn"), VPN_FLAG) > 8, 60, "no flag on the VPN page")
        assert is_dutch_flag(palette(pages.screenshot("pages-vpn"), VPN_FLAG))
        assert vpn_dot_is_green(pages.display, pages.window)
        mark = len(vaxo.messages())
        pages.click(DISCONNECT)
        vaxo.wait_log(DISCONNECTED, timeout=60, start=mark)
        pages.wait_colour(CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW)
        pages.display.close()
