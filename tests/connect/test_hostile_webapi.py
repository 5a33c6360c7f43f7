"""The desktop program against a web API that answers what it should not: markup, placeholders
and a right-to-left override in the names of the server list and in the address reply show as
the characters they are and fetch nothing; marks, separators and control characters in names
neither turn, split nor overdraw a row, a name cut inside a UTF-16 pair costs only its half,
and a location without a country is not offered; a
server list that cannot be used at start leaves the window usable, is asked for again and a list
held keeps serving; a login the service keeps failing, tells to wait for or takes without an
answer is tried ever later, by the program itself whatever page shows, the password at most
twice per try, while the page says the service has a problem and signs in at once when the user
asks, and the first login the service takes ends limited mode; a sign-in on a kept connection
whose close was lost on the way reaches the service. Under Xvfb in the lab with the real
service; the screenshots (build/test-screenshots/hostile-*) are to be looked at."""

import copy
import json
import re
import subprocess
import time
from pathlib import Path
from urllib.parse import urlsplit

import pytest

from conftest import (COMPLETED, CONNECT, CONNECT_PROBE, CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW,
                      DISCONNECTED, DNS_DOT, HEADER_BLUE, LOCATION_BOX, LOCATION_ROW_Y, PASSWORD_FIELD, ROW_HEIGHT,
                      SERVER_BOX, SIGN_IN, SIGN_IN_PROBE, USERNAME_FIELD, ink_width, namespace_resolver, near,
                      start_pages, vpn_dot_is_green)
from gui_session import GuiSession, wait_until
from vaxo_testing import bound

RLO = "\u202e"
LOGIN_API = "https://api.vaxo.test/v2/api/client/"
ERROR_BOX_PINK = "#f1dfdf"
# The text of the login page's sign-in button: "Sign in", or a busy ring and "Verifying...".
SIGN_IN_TEXT = (110, 445, 280, 28)
SIGN_IN_TEXT_WIDTH = 40
# The strip across the top of the main page while the web API is down (UI.errorColor).
MAINTENANCE_STRIP = (5, 15)
MAINTENANCE_RED = "#d0413f"
# Connect under the strip, on the built-in account (which has no add-on to choose): the page
# moved down by the strip, and up by the add-on box it lacks.
LIMITED_CONNECT_PROBE = (150, 247)
# The left end of the login page's error box, clear of the text of every message.
ERROR_BOX_EDGE = (53, 240)
# The VPN page's footer: the server's name and the public address under it.
VPN_SERVER_LINE = (80, 566, 260, 18)
VPN_ADDRESS_LINE = (80, 604, 260, 18)
DISCONNECT = (415, 573)
# The open location list: automatic, the lab's five countries (the marked-up one first: "<"
# sorts before letters), manual; the row under the pointer is highlighted. The open server list
# shows the box's server (the first) in row 1, row r centred at 188 + 38 r.
MANUAL_ROW = 6
HIGHLIGHT_BLUE = "#4796fd"
HIGHLIGHT_PROBE_X = 330
SERVER_ROW_Y = 188


def served_list(lab):
    return json.loads(Path(lab["LAB_WEBAPI_DIR"], "servers.json").read_text())


def outside_requests(lab, mark):
    """Requests for the pictures the markup names, and anything asked over plain HTTP."""
    return [(r["route"], r["path"]) for r in lab.requests(mark) if "pixel" in r["path"] or r["route"] == "plain-http"]


def marked_up(lab):
    """The lab's list with markup in the Amsterdam data centre's names: pictures over plain
    HTTP and HTTPS from the double's own host, a link, bold text, placeholders and an override."""
    host = urlsplit(lab["LAB_API_ADDRESS"]).hostname
    body = served_list(lab)
    [amsterdam] = [dc for dc in body["datacenters"] if dc["slug"] == "amsterdam"]
    amsterdam["country_name"] = f'<b>Bold</b>land<img src="http://{host}/pixelcountry.png"> %1'
    amsterdam["city"] = f'<a href="https://example.invalid/">Link</a><img src="https://{host}/pixelcity.png"> %2'
    for server in amsterdam["servers"]:
        server["name"] = f'<img src="http://{host}/pixelserver.png">%1{RLO}NL' + server["name"][2:]
    ip = f'<img src="http://{host}/pixelip.png"><b>198.51.100.7</b> %1 {RLO}reversed'
    return body, {"success": True, "ip": ip, "ptr": "client.lab.vaxo.test"}


def test_markup_in_the_list_and_the_address_reply_shows_as_text_and_fetches_nothing(lab):
    body, address = marked_up(lab)
    lab.scenario({"entry": {"json": body}, "ptr": {"json": address}})
    mark = len(lab.requests())
    with GuiSession(lab=lab) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "true", "shutWall": "false",
                                   "verboseConnectionMessage": "false", "location": "nl"})
        session.start_service()
        vaxo, pages = start_pages(session)
        vaxo.wait_log(COMPLETED, timeout=120)
        wait_until(lambda: vpn_dot_is_green(pages.display, pages.window), 60, "the VPN dot is not green")
        # The address line fills once the address reply is in (drawn as rich text, its picture
        # would be asked for at once).
        wait_until(lambda: lab.requests(mark, route="ptr"), 60, "no address request")
        wait_until(lambda: outside_requests(lab, mark)
                   or ink_width(pages.screenshot("hostile-markup-vpn-page"), VPN_ADDRESS_LINE) > 0, 60,
                   "no address on the VPN page")
        assert outside_requests(lab, mark) == []
        shot = pages.screenshot("hostile-markup-vpn-page")
        assert ink_width(shot, VPN_SERVER_LINE) > 0

        # The location page: the chosen country's row in the closed box, then the lists open.
        pages.click(DISCONNECT)
        vaxo.wait_log(DISCONNECTED, timeout=60)
        pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
        pages.screenshot("hostile-markup-location")
        pages.click(LOCATION_BOX)
        pages.wait_colour((HIGHLIGHT_PROBE_X, LOCATION_ROW_Y - 7), HIGHLIGHT_BLUE)
        pages.screenshot("hostile-markup-location-list")
        pages.click((250, LOCATION_ROW_Y + ROW_HEIGHT * MANUAL_ROW))
        pages.wait_colour(CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW)
        pages.screenshot("hostile-markup-manual")
        pages.click(SERVER_BOX)
        pages.wait_colour((HIGHLIGHT_PROBE_X, SERVER_ROW_Y + ROW_HEIGHT - 7), HIGHLIGHT_BLUE)
        pages.screenshot("hostile-markup-server-list")
        pages.key("Escape")
        pages.display.close()

        # Every text was drawn (and had it been rich, its pictures asked for) before the steps
        # that followed it.
        assert outside_requests(lab, mark) == []
        # The override went on the way in: the rows after the name read the right way.
        assert not [m for m in vaxo.messages() if RLO in m]
        assert "QmlApp: Selected server: <img src=" in "\n".join(vaxo.messages())
        # The "%1" in the name is the name's, not a place for the load.
        [best] = [m for m in vaxo.messages() if m.startswith("QmlApp: Best server with lowest load:  ")]
        assert re.fullmatch(r'QmlApp: Best server with lowest load:  <img src="[^"]*">%1NL-LAB-001 '
                            r'\(198\.18\.0\.41\), load: 5%', best), best


def test_a_list_that_cannot_be_used_at_start_leaves_the_window_usable_and_a_held_list_keeps_serving(lab):
    good = served_list(lab)
    text = json.dumps(good)
    as_object = copy.deepcopy(good)
    as_object["datacenters"] = {dc["slug"]: dc for dc in as_object["datacenters"]}
    # At start a list cut in half; the retry gets the lab's list; the refresh after the first
    # connection a list whose data centres are an object.
    lab.scenario({"entry": [{"raw": text[:len(text) // 2]}, {"default": True}, {"json": as_object}]})
    mark = len(lab.requests())
    with GuiSession(lab=lab) as session:
        # The server chosen by hand is in none of the lists: the automatic choice stands in.
        # The first disconnection asks for a vote, which asks for the list again.
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "false", "shutWall": "false",
                                   "verboseConnectionMessage": "false", "location": "manual",
                                   "serverName": "GONE-LAB-009", "connectionFeedbackTimestamp": "10"})
        session.start_service()
        vaxo, pages = start_pages(session)
        vaxo.wait_log("NetworkApi: Server list not used (the body is not JSON), asked again in 10 s", timeout=60)
        vaxo.wait_log("NetworkApi: The built-in server list is used meanwhile")
        vaxo.wait_log("QmlApp: The server 'GONE-LAB-009' does not exists, choosing the best server automatically",
                      timeout=60)
        # Not "Updating..." for ever: the built-in locations, and the box says what Connect uses.
        pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
        pages.screenshot("hostile-list-built-in")
        # Automatic: "auto", or empty when the page had nothing to store it from.
        assert re.search(r"^location=(auto)?$", session.settings_file.read_text(), re.M)

        # The retry brings the lab's list (pinged, not the built-in one's addresses 192.0.2.1xx),
        # and Connect connects to one of its servers.
        start = len(vaxo.messages())
        vaxo.wait_log(re.compile(r"^DataCenterListModel: Best datacenter in .*, ip: (?!192\.0\.2\.1\d\d$)"),
                      timeout=90, start=start)
        assert len(lab.requests(mark, route="entry")) == 2
        pages.click(CONNECT)
        vaxo.wait_log(COMPLETED, timeout=120, start=start)
        assert re.search(r"^QmlApp: Start connection to VPN : 198\.18\.0\.\d+ ", "\n".join(vaxo.messages()[start:]),
                         re.M)

        # Disconnected, the list is asked for again: one that cannot be used leaves the lab's
        # list held, and Connect connects on it again.
        # The click waits for the VPN page: a click while the pages change hits what stood there.
        wait_until(lambda: vpn_dot_is_green(pages.display, pages.window), 60, "the VPN dot is not green")
        start = len(vaxo.messages())
        pages.click(DISCONNECT)
        vaxo.wait_log(DISCONNECTED, timeout=60, start=start)
        vaxo.wait_log('NetworkApi: Server list not used ("datacenters" is not a list), asked again in 10 s',
                      timeout=60, start=start)
        pages.wait_popup()
        pages.key("Escape")
        pages.wait_no_popup()
        pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
        pages.screenshot("hostile-list-held")
        start = len(vaxo.messages())
        pages.click(CONNECT)
        vaxo.wait_log(COMPLETED, timeout=120, start=start)
        assert re.search(r"^QmlApp: Start connection to VPN : 198\.18\.0\.\d+ ", "\n".join(vaxo.messages()[start:]),
                         re.M)
        assert not [m for m in vaxo.messages() if "Critical error" in m]
        pages.display.close()


def start_signing_in(session, lab, **general):
    """The service and `Vaxo` with the lab's account stored, not connecting at start (its
    sign-in is the page's first step): (run, Pages)."""
    session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                      general={"connectOnStartup": "false", **general})
    session.start_service()
    return start_pages(session)


def test_a_login_the_service_keeps_failing_is_tried_ever_later_and_the_page_says_so(lab):
    lab.scenario({"login": {"status": 503, "raw": "Service Unavailable"}})
    mark = len(lab.requests())
    with GuiSession(lab=lab) as session:
        vaxo, pages = start_signing_in(session, lab)
        pages.wait_colour(ERROR_BOX_EDGE, ERROR_BOX_PINK)
        pages.screenshot("hostile-login-service-failing")
        # The waits between the logins double from 5 s, so no more than four go out in the
        # first minute (they went every 1.5 to 3 s). The built-in account data may let the
        # user in meanwhile (the service is in maintenance); the program signs in all the same.
        wait_until(lambda: len(lab.requests(mark, route="login")) >= 3, 120, "fewer than three logins")
        times = [r["time"] for r in lab.requests(mark, route="login")]
        gaps = [b - a for a, b in zip(times, times[1:])]
        # (The double stamps each request when its thread gets to it: a few ms either way.)
        assert gaps[0] >= 4.9 and gaps[1] >= 9.9 and all(gap >= 19.9 for gap in gaps[2:]), gaps
        pages.screenshot("hostile-login-service-failing-later")
        pages.display.close()


def login_times(lab, mark):
    return [r["time"] for r in lab.requests(mark, route="login")]


def in_normal_mode(pages):
    """The main page without the red strip: Connect where it stands on the lab's account."""
    return near(pages.pixel(CONNECT_PROBE), CONNECT_YELLOW) and not near(pages.pixel(MAINTENANCE_STRIP),
                                                                        MAINTENANCE_RED)


@pytest.mark.parametrize("status,retry_after", [(503, "60"), (429, "300")])
def test_a_login_the_service_says_to_ask_again_later_shows_the_problem_and_the_user_can_sign_in_at_once(
        lab, status, retry_after):
    """The page sat on "Verifying..." for the whole wait and ignored Sign in; without the header
    it told of the problem and let the user in on the built-in data while the service was down."""
    lab.scenario({"login": [{"status": status, "raw": "Not now", "headers": {"Retry-After": retry_after}},
                            {"default": True}]})
    mark = len(lab.requests())
    with GuiSession(lab=lab) as session:
        vaxo, pages = start_signing_in(session, lab)
        pages.wait_colour(ERROR_BOX_EDGE, ERROR_BOX_PINK)
        # The sign-in of the page's own after its connection test waits as told.
        vaxo.wait_log(f"NetworkApi: The service failed the login (HTTP {status}), the next one waits {retry_after} s")
        vaxo.wait_log(re.compile(r"^NetworkApi: Login sent in "), timeout=60)
        if status == 503:
            # The service is down (no answer below 500): the built-in data stand in meanwhile.
            pages.wait_colour(MAINTENANCE_STRIP, MAINTENANCE_RED)
            pages.wait_colour(LIMITED_CONNECT_PROBE, CONNECT_YELLOW)
            pages.screenshot("hostile-login-retry-after-limited")
            times = login_times(lab, mark)
            assert all(b - a >= int(retry_after) - 0.1 for a, b in zip(times, times[1:])), times
        else:
            # It answers, but not now: the form is the user's again, with the reason shown.
            wait_until(lambda: 0 < ink_width(pages.screenshot("hostile-login-retry-after-waiting"), SIGN_IN_TEXT)
                       <= SIGN_IN_TEXT_WIDTH, 60, "the sign-in button does not read \"Sign in\"")
            assert near(pages.pixel(ERROR_BOX_EDGE), ERROR_BOX_PINK)
            assert len(login_times(lab, mark)) == 1
            clicked = time.time()
            pages.click(SIGN_IN)
            pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
            pages.screenshot("hostile-login-retry-after-signed-in")
            first, second = login_times(lab, mark)
            assert second - clicked < 60 and second - first < int(retry_after), (first, clicked, second)
        pages.display.close()


UNAVAILABLE = {"status": 503, "raw": "Service Unavailable"}


@pytest.mark.parametrize("failures,waits", [
    ([UNAVAILABLE] * 3, [5, 10, 20]),
    ([UNAVAILABLE, {"status": 429, "raw": "Not now", "headers": {"Retry-After": "20"}}], [5, 20]),
], ids=["unavailable-three-times", "then-too-many-requests"])
def test_the_program_signs_in_by_itself_until_the_service_takes_it_and_then_leaves_limited_mode(
        lab, failures, waits):
    """After an outage the program stayed on the built-in account and server list for the rest
    of its run: on the main page nothing asked for the login again, and a login the service took
    did not end limited mode (Connect chose a built-in server, which the lab does not serve)."""
    lab.scenario({"login": [*failures, {"default": True}]})
    mark = len(lab.requests())
    resolver = Path(lab["LAB_CLIENT_RESOLV_CONF"]).read_bytes()
    with GuiSession(lab=lab) as session, namespace_resolver(session, lab, resolver):
        vaxo, pages = start_signing_in(session, lab, shutWall="false", verboseConnectionMessage="false")
        # The service is down: the built-in data stand in meanwhile, under the red strip.
        pages.wait_colour(MAINTENANCE_STRIP, MAINTENANCE_RED)
        pages.wait_colour(LIMITED_CONNECT_PROBE, CONNECT_YELLOW)
        pages.screenshot("hostile-login-back-limited")
        # Each login waits as long as the last failure asks, and the service's first yes ends it.
        wait_until(lambda: len(login_times(lab, mark)) > len(waits), sum(waits) + 30, "the program stopped signing in")
        wait_until(lambda: in_normal_mode(pages), 60, "limited mode did not end")
        pages.screenshot("hostile-login-back-normal")
        times = login_times(lab, mark)
        gaps = [b - a for a, b in zip(times, times[1:])]
        assert len(gaps) == len(waits), gaps
        assert all(wait - 0.1 <= gap <= wait + bound(3) for gap, wait in zip(gaps, waits)), gaps

        # The service's servers and account: a lab server on the account's ports, whose
        # connection passes the leak test (not run in limited mode).
        start = len(vaxo.messages())
        pages.click(CONNECT)
        vaxo.wait_log(COMPLETED, timeout=120, start=start)
        assert re.search(r"^QmlApp: Start connection to VPN : 198\.18\.0\.\d+ \(1194,443\) ",
                         "\n".join(vaxo.messages()[start:]), re.M)
        wait_until(lambda: vpn_dot_is_green(pages.display, pages.window, DNS_DOT), 60, "the leak test did not pass")
        pages.screenshot("hostile-login-back-connected")
        assert len(login_times(lab, mark)) == len(waits) + 1
        pages.display.close()


def test_a_login_whose_connection_closes_unanswered_sends_the_password_at_most_twice_per_try_and_backs_off(lab):
    """The network layer sent each login again by itself, three more times, outside the
    back-off: 42 logins with the password in 30 s, of which the program's log showed 4. A try
    that failed on a kept connection goes once more, on a new one."""
    lab.scenario({"login": {"close": True}})
    mark = len(lab.requests())
    answered = f"NetworkApi: Finished {LOGIN_API}, error code: 2 (Connection closed)"
    with GuiSession(lab=lab) as session:
        vaxo, pages = start_signing_in(session, lab)
        # The first try, and the next one once its wait is over (with the built-in data in
        # meanwhile, as for any login the service fails).
        vaxo.wait_log(answered, timeout=60)
        # Twice when the login went on the list's connection, kept after its answer.
        assert 1 <= len(lab.requests(mark, route="login")) <= 2
        vaxo.wait_log("NetworkApi: The service failed the login (connection closed), the next one waits 5 s")
        pages.wait_colour(MAINTENANCE_STRIP, MAINTENANCE_RED)
        pages.screenshot("hostile-login-closed")
        wait_until(lambda: len([m for m in vaxo.messages() if m == answered]) >= 2, 90, "no second try")
        requests = lab.requests(mark, route="login")
        form = [["username", lab["LAB_USER"]], ["password", lab["LAB_PASSWORD"]]]
        assert [r["form"] for r in requests] == [form] * len(requests) and 2 <= len(requests) <= 4, requests
        assert requests[-1]["time"] - requests[0]["time"] >= 5 - 0.1
        pages.display.close()


def test_a_sign_in_on_a_kept_connection_whose_close_was_lost_reaches_the_service(lab):
    """Where the service's close of an idle kept connection never reached the program (a NAT or
    firewall that forgets idle connections), sign-ins with good credentials failed at once with
    "Connection closed": the login never reached the service, the page told of a problem of the
    service and limited mode began."""
    # Every answer ends its connection, and word of that is lost on the way.
    lab.scenario({"login": {"default": True, "hang_up": True}, "entry": {"default": True, "hang_up": True}})
    mark = len(lab.requests())
    with GuiSession(lab=lab) as session, lab.web_fins_lost():
        session.configure(general={"connectOnStartup": "false"})
        session.start_service()
        vaxo, pages = start_pages(session)
        pages.wait_colour(SIGN_IN_PROBE, HEADER_BLUE)
        # A mistyped password first: refused, which leaves the login's and the list's
        # connections kept by the program, and closed by the service.
        pages.click(USERNAME_FIELD)
        pages.type(lab["LAB_USER"])
        pages.click(PASSWORD_FIELD)
        pages.type("wrong horse")
        pages.key("Return")
        pages.wait_colour(ERROR_BOX_EDGE, ERROR_BOX_PINK)
        wait_until(lambda: lab.requests(mark, route="entry"), 30, "no server list asked for")

        pages.click(PASSWORD_FIELD)
        pages.key("ctrl+a")
        pages.type(lab["LAB_PASSWORD"])
        pages.key("Return")
        wait_until(lambda: in_normal_mode(pages), 60, "the main page does not show in normal mode")
        pages.screenshot("hostile-login-lost-close")
        passwords = [dict(r["form"])["password"] for r in lab.requests(mark, route="login")]
        assert passwords == ["wrong horse", lab["LAB_PASSWORD"]]
        assert not [m for m in vaxo.messages() if "(Connection closed)" in m or "MAINTENANCE MODE" in m]
        pages.display.close()


def ink_box(screenshot, box):
    """Where something is drawn on the plain background of a part (x, y, width, height) of a
    screenshot: (x, y, width, height) within the part, None when nothing is."""
    x, y, width, height = box
    answer = subprocess.run(["/usr/bin/convert", str(screenshot), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                             "-fuzz", "25%", "-trim", "-format", "%@", "info:"],
                            capture_output=True, text=True, check=True, timeout=30)
    match = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", answer.stdout.strip())
    w, h, left, top = (int(v) for v in match.groups())
    return None if w <= 1 and h <= 1 else (left, top, w, h)


def list_row(first_y, row):
    """Row `row` of an open list whose row 0 is centred at `first_y`, short of the flags."""
    return (55, first_y + ROW_HEIGHT * row - ROW_HEIGHT // 2 + 1, 345, ROW_HEIGHT - 2)


def acting_names(lab):
    """The lab's list with names that act: a right-to-left mark or an Arabic letter mark first
    in a row, a line separator, 3,000 combining marks, BEL and ESC, a name cut inside a UTF-16
    pair (its first half alone, which JSON writes as an escape); and a location whose country
    code is empty."""
    body = served_list(lab)
    by_slug = {dc["slug"]: dc for dc in body["datacenters"]}
    by_slug["frankfurt"]["servers"][1]["name"] = "DE\a\x1b-LAB-002"
    by_slug["amsterdam"]["city"] = "Amster\u2028dam"
    by_slug["amsterdam"]["servers"][0]["name"] = "\u061cNL-LAB-001"
    by_slug["oslo"]["servers"][0]["name"] = "N" + "\u0301" * 3000 + "O-LAB-001"
    by_slug["stockholm"]["city"] = "\u200fStockholm"
    by_slug["newyork"]["servers"][0]["name"] = "US-LAB-001\ud83d"
    body["datacenters"].append({"slug": "emptyland", "city": "Nowhere", "country": "", "country_name": "Emptyland",
                                "pools": ["emptyland.pool.vaxo.test"], "ping_address": "192.0.2.16",
                                "servers": [{"ip": "198.18.0.61", "ptr": "xx.vaxo.test", "name": "XX-LAB-001",
                                             "online": True, "load": 1}]})
    return body


def test_names_that_would_act_are_drawn_plain_and_a_location_without_a_country_is_not_offered(lab):
    lab.scenario({"entry": {"json": acting_names(lab)}})
    with GuiSession(lab=lab) as session:
        vaxo, pages = start_signing_in(session, lab, shutWall="false", location="manual", serverName="DE-LAB-001")
        vaxo.wait_log(re.compile(r"^DataCenterListModel: Best datacenter in "), timeout=90)
        # The lab's list, not the built-in one standing in for a list that was refused.
        assert not [m for m in vaxo.messages() if m.startswith("NetworkApi: Server list not used")]
        pages.wait_colour(CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW)

        # The locations: automatic, the five countries, manual; no "Emptyland" among them.
        pages.click(LOCATION_BOX)
        pages.wait_colour((HIGHLIGHT_PROBE_X, LOCATION_ROW_Y - 7), HIGHLIGHT_BLUE)
        shot = pages.screenshot("hostile-acting-location-list")
        assert ink_box(shot, list_row(LOCATION_ROW_Y, MANUAL_ROW)) is not None
        assert ink_box(shot, list_row(LOCATION_ROW_Y, MANUAL_ROW + 1)) is None
        pages.key("Escape")
        pages.wait_colour(CONNECT_WITH_SERVER_BOX_PROBE, CONNECT_YELLOW)

        # The servers, from DE-LAB-001 (row 1, where the list opens) down: every row one line,
        # from the left, and the name with controls as wide as the plain one beside it.
        pages.click(SERVER_BOX)
        pages.wait_colour((HIGHLIGHT_PROBE_X, SERVER_ROW_Y + ROW_HEIGHT - 7), HIGHLIGHT_BLUE)
        shot = pages.screenshot("hostile-acting-server-list")
        boxes = [ink_box(shot, list_row(SERVER_ROW_Y, r)) for r in range(1, 11)]
        for number, box in enumerate(boxes, 1):
            assert box is not None, f"row {number} is empty"
            left, _, _, height = box
            # Data-centre rows begin at 4, server rows at 16.
            assert left <= 20 and height <= 20, f"row {number}: {box}"
        # (The highlighted row's text may come out a pixel wider on its blue.)
        assert abs(boxes[1][2] - boxes[0][2]) <= 2, f"DE-LAB-002's row is not as wide as DE-LAB-001's: {boxes}"
        pages.key("Escape")
        pages.display.close()
