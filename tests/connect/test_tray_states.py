"""The real program's tray menu in the states the connection tests pass through too quickly to
read: without the service (Connect offered but disabled) and connecting (the server never answers, so the
tunnel stays in its start; Disconnect is offered and ends the attempt)."""

import re
import subprocess

import pytest

from conftest import COMPLETED, DISCONNECTED, MENU_CONNECTED, MENU_STOPPED, wait_menu
from gui_session import GuiSession

MENU_NO_SERVICE = ["Connect (disabled)", "Show", "-", "Quit"]
HOLD_TABLE = "vaxo_test_hold"


@pytest.fixture
def unanswered_server(lab):
    """The lab's OpenVPN servers drop every UDP datagram on their ports while this lasts."""
    def nft(*args, text=None):
        subprocess.run(["ip", "netns", "exec", lab["LAB_SERVER_NS"], "nft", *args], input=text, text=True,
                       check=True, capture_output=True, timeout=30)

    ports = f"{{ {lab['LAB_UDP_PORT']}, {lab['LAB_TCP_PORT']} }}"
    rules = (f"table inet {HOLD_TABLE} {{\n  chain input {{\n    type filter hook input priority -10;\n"
             f"    udp dport {ports} drop;\n  }}\n}}\n")
    nft("-f", "-", text=rules)
    yield
    nft("delete", "table", "inet", HOLD_TABLE)


def test_without_the_service_connect_is_disabled(lab, pings):
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        session.configure()
        vaxo = session.start_vaxo()
        vaxo.wait_log("Application: Created main window", timeout=60)
        wait_menu(session, MENU_NO_SERVICE)


def test_while_connecting_the_tray_offers_disconnect_which_ends_the_attempt(lab, pings, unanswered_server):
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "false", "shutWall": "false"})
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log(re.compile(r"^Application: Daemon proxy connected"), timeout=90)
        wait_menu(session, MENU_STOPPED)

        mark = len(vaxo.messages())
        session.click_tray_menu("Connect")
        vaxo.wait_log("Application: VAXO state is 'started' (0). shutwall state:  false", timeout=60, start=mark)
        wait_menu(session, MENU_CONNECTED)
        session.screenshot("connect-main-page-connecting")

        session.click_tray_menu("Disconnect")
        vaxo.wait_log(DISCONNECTED, timeout=60, start=mark)
        wait_menu(session, MENU_STOPPED)
        assert COMPLETED not in vaxo.messages()[mark:]
