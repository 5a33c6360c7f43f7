"""With the lab's account stored and connect-on-start, `Vaxo` logs in at the web-API double,
picks the data centre with the best ping and its least-loaded server, connects over OpenVPN
through the real service and carries traffic while the kill switch is in place; the kill switch
fires when OpenVPN dies under it and the tray menu lifts it; clean mode lifts one left behind; the
tunnel files the program leaves for the service go once used, or at the next start after a crash."""

import stat

from conftest import (DEACTIVATED, DISCONNECTED, FIRED, MENU_CONNECTED, MENU_FIRED, MENU_STOPPED, connect_probe,
                      end_openvpn, has_shutwall_table, kill_openvpn, link_counter, main_window, route_device,
                      send_probe, start_connected, vpn_dot_is_green, wait_menu)
from gui_session import GuiSession, wait_until


def test_connects_at_start_to_the_best_location_and_carries_traffic_behind_the_kill_switch(lab, pings):
    # Stockholm answers first; of its two servers the second has the lower load.
    pings({"192.0.2.11": 5, "192.0.2.12": 60, "192.0.2.13": 80})
    mark = len(lab.requests())
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_connected(session, lab)
        messages = vaxo.messages()
        assert [e["form"][0] for e in lab.requests(mark, route="login")] == [["username", lab["LAB_USER"]]]
        lowest = [m for m in messages if m.startswith("QmlApp: Datacenter with lowest ping: ")]
        measured = [m for m in messages if m.startswith(("QmlApp: Datacenter in ", "NetworkTest: Ping"))]
        assert lowest and lowest[0].startswith("QmlApp: Datacenter with lowest ping: stockholm, 192.0.2.11, "), \
            lowest + measured
        assert "QmlApp: Best server with lowest load:  SE-LAB-002 (198.18.0.3), load: 20%" in messages
        assert "QmlApp: Start connection to VPN : 198.18.0.3 (1194,443) " in messages
        assert FIRED not in messages

        # The kill switch permits the server and the tunnel; the web goes through the tunnel.
        assert has_shutwall_table(lab)
        web = lab["LAB_WEB_IP"]
        assert route_device(lab, web) == "tun0"
        sent = link_counter(lab, "tun0", "tx_packets")
        assert connect_probe(lab, web, 443) == "open"
        assert link_counter(lab, "tun0", "tx_packets") > sent

        wait_menu(session, MENU_CONNECTED)
        with session.display() as display:
            window = main_window(session, display)
            wait_until(lambda: vpn_dot_is_green(display, window), 20, "the main page does not show the tunnel up")
            session.screenshot("connect-main-page-connected")

            # A second start brings this window to the front and ends.
            second = session.start_vaxo()
            assert second.wait(timeout=30) == 0
            vaxo.wait_log("MainWindow: Another start of the program asks for this window")

            # The user disconnects from the tray: the kill switch goes with the tunnel.
            mark = len(vaxo.messages())
            session.click_tray_menu("Disconnect")
            vaxo.wait_log(DISCONNECTED, timeout=30, start=mark)
            vaxo.wait_log(DEACTIVATED, timeout=30, start=mark)
            assert not has_shutwall_table(lab)
            wait_menu(session, MENU_STOPPED)
            wait_until(lambda: not vpn_dot_is_green(display, window), 20, "the main page still shows the tunnel up")
            session.screenshot("connect-main-page-disconnected")
        assert FIRED not in vaxo.messages()
        assert not [line for line in vaxo.log_lines() if lab["LAB_PASSWORD"] in line]


def test_openvpn_killed_under_it_fires_the_kill_switch_once_and_the_tray_lifts_it(lab, pings):
    pings({})
    with GuiSession(lab=lab, tray=True) as session:
        vaxo = start_connected(session, lab)
        wait_menu(session, MENU_CONNECTED)
        kill_openvpn(lab)
        vaxo.wait_log(FIRED, timeout=30)
        vaxo.wait_log("Application: VAXO state is 'error' (5). shutwall state:  true", timeout=30)

        # The filters stay: nothing leaves outside the tunnel, which is gone.
        assert has_shutwall_table(lab)
        web = lab["LAB_WEB_IP"]
        assert route_device(lab, web) != "tun0"
        assert send_probe(lab, web, 443) == "errno 1"
        wait_menu(session, MENU_FIRED)
        session.screenshot("connect-kill-switch-fired")

        mark = len(vaxo.messages())
        session.click_tray_menu("Disable shutwall")
        vaxo.wait_log(DEACTIVATED, timeout=30, start=mark)
        assert not has_shutwall_table(lab)
        assert send_probe(lab, web, 443) == "sent"
        assert connect_probe(lab, web, 443) == "open"
        wait_menu(session, MENU_STOPPED)
        messages = vaxo.messages()
        assert messages.count(FIRED) == 1
        assert messages.count("FireWallController: Request to change ShutWall state, activate: true") == 1


def test_clean_mode_lifts_a_kill_switch_left_behind(lab, pings):
    pings({})
    with GuiSession(lab=lab) as session:
        vaxo = start_connected(session, lab)
        # The program dies with the kill switch in place (and its tunnel with it).
        vaxo.kill()
        end_openvpn(lab)
        assert has_shutwall_table(lab)

        clean = session.start_vaxo("--clean")
        assert clean.wait(timeout=30) == 0
        assert not has_shutwall_table(lab)
        messages = clean.messages()
        assert messages.index("Application: Clean started") < messages.index(DEACTIVATED) \
            < messages.index("Application: Clean finished")
        assert "Application: Created main window" not in messages
        assert connect_probe(lab, lab["LAB_WEB_IP"], 443) == "open"


def test_the_tunnel_files_go_once_used_and_after_a_crash_with_the_next_start(lab, pings):
    """The service makes the tunnel config folder root's with mode 1733: the program's user adds
    files to it but cannot list it. The management password goes once the service has started
    OpenVPN with it; what a crashed run left goes when the same user starts the program again."""
    pings({})
    with GuiSession(lab=lab) as session:
        vaxo = start_connected(session, lab, shutWall="false")
        folder = session.workspace.root / "var/lib/VAXO/config"
        made = folder.stat()
        assert (made.st_uid, stat.S_IMODE(made.st_mode)) == (0, 0o1733)
        # Connected: only the attempt's configuration is left, the user's.
        files = list(folder.iterdir())
        assert [(f.stat().st_uid, f.read_text().split("\n", 1)[0]) for f in files] == [(session.uid, "client")]

        # The program dies with its file in place (and its tunnel with it).
        vaxo.kill()
        end_openvpn(lab)
        assert list(folder.iterdir()) == files

        session.configure(general={"connectOnStartup": "false"})
        again = session.start_vaxo()
        again.wait_log("Application: Created main window", timeout=60)
        assert list(folder.iterdir()) == []
