"""The popups of `Vaxo` on the triggers the lab can make, each closed as a user closes it: the
connection message (closes by itself), the vote after a disconnection, the exit question while
connected, the kill-switch message, the connection failure of a refused tunnel login, the
subscription reminder, and the answers to a support message. Screenshots go to build/test-screenshots to be looked at; a popup's
buttons are found in its screenshot by their colour."""

import json
import platform
import shutil
import subprocess
import time
from pathlib import Path

from conftest import (ACTIVATED, COMPLETED, CONNECT, CONNECT_PROBE, CONNECT_YELLOW, DEACTIVATED, DISCONNECTED, FIRED,
                      HEADER_BLUE, buttons, centre, has_shutwall_table, kill_openvpn, near, start_pages)
from gui_session import GuiSession, wait_until

ACCOUNT = Path(__file__).resolve().parents[1] / "lab" / "account.json"
CONNECTION_FEEDBACK_EVERY = 10
DISCONNECT = (415, 573)
# The vote's buttons are outlined in their colours.
VOTE_GOOD_GREEN = "#81b000"
VOTE_BAD_RED = "#d0413f"
# Where the popups' buttons sit: one button, or two in a row, under the texts.
BUTTON_WIDTH, WIDE_BUTTON_WIDTH = 140, 200


def start_with_account(session, lab, **general):
    settings = {"connectOnStartup": "false", "shutWall": "false", "verboseConnectionMessage": "false"}
    settings.update(general)
    session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]), general=settings)
    session.start_service()
    vaxo, pages = start_pages(session)
    pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
    return vaxo, pages


def connect_from_page(vaxo, pages):
    mark = len(vaxo.messages())
    pages.click(CONNECT)
    vaxo.wait_log(COMPLETED, timeout=90, start=mark)


def account_reply(**changes):
    user = json.loads(ACCOUNT.read_text())
    user.update(changes)
    return {"json": {"success": True, "user": user}}


def popup_buttons(pages, name, colour="#0c3d6e", min_width=100, outlined=False):
    """The buttons of the open popup: on its white content, not in the page dimmed behind it
    (whose blues may pass for the colour)."""
    pages.wait_popup()
    shot = pages.screenshot(name)
    found = buttons(shot, colour=colour, min_width=min_width, outlined=outlined)
    def on_content(box):
        x, y, width, height = box
        return all(near(pages.pixel((x + width // 2, edge)), "#ffffff", 4) for edge in (y - 6, y + height + 6))
    return [box for box in found if on_content(box)]


def widths(found):
    return [box[2] for box in found]


def test_connected_message_closes_by_itself_and_the_vote_after_disconnecting_reaches_the_double(lab):
    with GuiSession(lab=lab) as session:
        # The tenth disconnection asks for a vote.
        vaxo, pages = start_with_account(session, lab, verboseConnectionMessage="true",
                                         connectionFeedbackTimestamp=str(CONNECTION_FEEDBACK_EVERY))
        mark = len(vaxo.messages())
        connect_from_page(vaxo, pages)
        found = popup_buttons(pages, "popup-connected")
        # It closes by itself after 3 s, maybe while the screenshot was taken: its button is
        # checked when it still showed after the screenshot (it never opens twice).
        if pages.overlaid():
            assert widths(found) == [BUTTON_WIDTH]
        # Nobody presses "Awesome!": the message closes by itself and says it was closed.
        vaxo.wait_log("ConnectedPopup: clicked", timeout=30, start=mark)
        pages.wait_no_popup()

        requests = len(lab.requests())
        mark = len(vaxo.messages())
        pages.click(DISCONNECT)
        vaxo.wait_log(DISCONNECTED, timeout=60, start=mark)
        bad = popup_buttons(pages, "popup-vote", colour=VOTE_BAD_RED, outlined=True)
        good = popup_buttons(pages, "popup-vote", colour=VOTE_GOOD_GREEN, outlined=True)
        assert len(bad) == 1 and len(good) == 1 and good[0][0] < bad[0][0], (good, bad)
        pages.click(centre(bad[0]))
        # "Bad" opens the message column: the text area above "Send message".
        sent = []
        wait_until(lambda: sent.extend(popup_buttons(pages, "popup-vote-bad")) or sent, 30,
                   "no \"Send message\" after \"Bad\"")
        send = sent[0]
        pages.click((send[0] + send[2] // 2, send[1] - 70))
        pages.type("Slow at night")
        pages.screenshot("popup-vote-bad")
        pages.click(centre(send))
        pages.wait_no_popup()
        vaxo.wait_log("VotingPopup: message sent, success: true", timeout=30, start=mark)
        votes = lab.requests(requests, route="vote")
        assert len(votes) == 1 and "Slow at night" in [value for _, value in votes[0]["form"]], votes
        pages.display.close()


def test_exit_question_while_connected_cancels_and_then_quits(lab):
    with GuiSession(lab=lab, tray=True) as session:
        vaxo, pages = start_with_account(session, lab)
        connect_from_page(vaxo, pages)
        session.click_tray_menu("Quit")
        ok, cancel = popup_buttons(pages, "popup-exit")
        pages.click(centre(cancel))
        pages.wait_no_popup()
        assert vaxo.process.poll() is None

        session.click_tray_menu("Quit")
        ok, cancel = popup_buttons(pages, "popup-exit-again")
        pages.click(centre(ok))
        assert vaxo.wait(timeout=60) == 0
        pages.display.close()


def test_kill_switch_message_lifts_the_kill_switch_with_its_button(lab):
    with GuiSession(lab=lab) as session:
        vaxo, pages = start_with_account(session, lab, shutWall="true")
        mark = len(vaxo.messages())
        connect_from_page(vaxo, pages)
        vaxo.wait_log(ACTIVATED, timeout=30, start=mark)
        kill_openvpn(lab)
        vaxo.wait_log(FIRED, timeout=30, start=mark)
        found = popup_buttons(pages, "popup-shutwall")
        assert widths(found) == [WIDE_BUTTON_WIDTH]
        mark = len(vaxo.messages())
        pages.click(centre(found[0]))
        pages.wait_no_popup()
        vaxo.wait_log(DEACTIVATED, timeout=30, start=mark)
        assert not has_shutwall_table(lab)
        pages.display.close()


def test_refused_tunnel_login_shows_the_connection_failure_until_ok(lab):
    # The web API lets the account in; the VPN servers refuse its password.
    lab.scenario({"login": account_reply()})
    try:
        with GuiSession(lab=lab) as session:
            session.configure(credentials=(lab["LAB_USER"], "not-the-vpn-password"),
                              general={"connectOnStartup": "false", "shutWall": "false"})
            session.start_service()
            vaxo, pages = start_pages(session)
            pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
            pages.click(CONNECT)
            found = popup_buttons(pages, "popup-connection-failed")
            assert widths(found) == [BUTTON_WIDTH]
            pages.click(centre(found[0]))
            pages.wait_no_popup()
            pages.display.close()
    finally:
        lab.scenario({})


def test_subscription_reminder_closes_with_later(lab):
    five_days = int(time.time()) + 5 * 86400 + 3600
    lab.scenario({"login": account_reply(recurring=False, timestamp=five_days)})
    try:
        with GuiSession(lab=lab) as session:
            session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                              general={"connectOnStartup": "false", "shutWall": "false"})
            session.start_service()
            vaxo, pages = start_pages(session)
            later, renew = popup_buttons(pages, "popup-subscription")
            assert (later[2], renew[2]) == (BUTTON_WIDTH, WIDE_BUTTON_WIDTH)
            pages.click(centre(later))
            pages.wait_no_popup()
            pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
            pages.display.close()
    finally:
        lab.scenario({})


SUPPORT_TAB = (374, 29)
SUPPORT_MESSAGE_AREA = (250, 320)
SEND_MESSAGE = (175, 485)
DISABLED_BLUE = "#6492b7"


def test_support_message_answers_show_the_result_popup_which_closes_by_button_or_by_itself(lab):
    with GuiSession(lab=lab) as session:
        vaxo, pages = start_with_account(session, lab)
        pages.click(SUPPORT_TAB)
        pages.wait_colour((30, SEND_MESSAGE[1]), DISABLED_BLUE)
        pages.screenshot("pages-support")
        for answer, name, text in (({}, "popup-support-sent", "The tunnel drops at night"),
                                   ({"support": {"status": 500, "json": {"success": False}}}, "popup-support-failed",
                                    "It still drops")):
            lab.scenario(answer)
            mark = len(lab.requests())
            pages.click(SUPPORT_MESSAGE_AREA)
            pages.type(text)
            pages.wait_colour((30, SEND_MESSAGE[1]), HEADER_BLUE)
            pages.click(SEND_MESSAGE)
            found = popup_buttons(pages, name)
            assert widths(found) == [BUTTON_WIDTH]
            sent = lab.requests(mark, route="support")
            assert len(sent) == 1 and text in [value for _, value in sent[0]["form"]], sent
            if answer:
                # Left alone, the message closes by itself.
                pages.wait_no_popup()
            else:
                pages.click(centre(found[0]))
                pages.wait_no_popup()
        lab.scenario({})
        pages.display.close()


KEY_LIMIT = {"status": 422, "json": {"success": False, "type": "TooManyKeysException"}}


def test_vpn_info_on_a_refused_key_closes_with_ok_and_stays_away_for_a_minute(lab):
    lab.scenario({"key-add": KEY_LIMIT})
    try:
        with GuiSession(lab=lab) as session:
            # WireGuard in use: its key is registered at start, and refused.
            session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                              general={"connectOnStartup": "false", "shutWall": "false", "wg_use": "true"})
            session.start_service()
            vaxo, pages = start_pages(session)
            ok, retry = popup_buttons(pages, "popup-vpn-info")
            assert widths([ok, retry]) == [WIDE_BUTTON_WIDTH, WIDE_BUTTON_WIDTH]
            pages.click(centre(ok))
            pages.wait_no_popup()
            # The key is asked for again and refused again: the message keeps away. The next
            # attempt comes later from a timer, so by then the refusal's message was handled.
            mark = len(vaxo.messages())
            mark = vaxo.wait_log("Wireguard key registration error !", timeout=60, start=mark) + 1
            vaxo.wait_log("Generate Wireguard key", timeout=60, start=mark)
            assert not pages.overlaid()
            pages.display.close()
    finally:
        lab.scenario({})


UPDATE_TOOL = Path(__file__).resolve().parents[1] / "lab" / "update_repository.sh"
NEWER_VERSION = "2.0.1.5000"
# A press on the overlay beside the popup.
OUTSIDE_POPUP = (250, 600)


def test_update_question_ignores_escape_and_outside_presses_and_cancel_ends_the_program(lab):
    arch = "x64" if platform.machine() == "x86_64" else "x32"
    folder = Path(lab["LAB_UPDATES_DIR"] + f"/client/new-updates/linux/{arch}/release/repo")
    subprocess.run([str(UPDATE_TOOL), "publish", str(folder), NEWER_VERSION, lab["LAB_UPDATE_SIGNING_KEY"]],
                   check=True, capture_output=True, timeout=30)
    try:
        with GuiSession(lab=lab) as session:
            session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                              general={"connectOnStartup": "false", "shutWall": "false"})
            with session.settings_file.open("a") as settings:
                settings.write(f"updateBaseAddress={lab['LAB_UPDATES_ADDRESS']}\n"
                               f"repositoryVerificationKey={lab['LAB_UPDATE_PUBLIC_KEY']}\n")
            session.start_service()
            vaxo, pages = start_pages(session)
            ok, cancel = popup_buttons(pages, "popup-update")
            assert widths([ok, cancel]) == [BUTTON_WIDTH, BUTTON_WIDTH]
            # Neither Escape nor a press beside it closes the question: "Cancel" is still there
            # to end the program (without beta updates a refused update ends it).
            pages.key("Escape")
            pages.click(OUTSIDE_POPUP)
            pages.click(centre(cancel))
            assert vaxo.wait(timeout=60) == 0
            pages.display.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
