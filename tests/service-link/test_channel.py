"""The command channel (DaemonProxyIPC) over the pipe: numbering, storing while the service is
away, reconnects, the hold-back rules and the replies, against the real service where it can
answer and a scripted double where it cannot yet."""

import time

from link_testing import PipeDouble
from vaxo_testing import Daemon

SENT = "DaemonProxyBase: Send command: "


def connect_channel(driver, double, interval=None):
    driver.command("channel" + (f" {interval}" if interval else ""))
    double.wait_connections(1)
    double.wait_received(1)
    driver.wait("signal", "connected")


def sent(driver, start=0):
    return [line[len(SENT):] for line in driver.logs(start) if line.startswith(SENT)]


def test_commands_wait_for_the_service_and_follow_setup_in_order(workspace, driver):
    driver.command("channel")
    driver.command("send route add 10.0.0.1 3")
    driver.command("send dnskeeper restoredns file")
    driver.wait_log("DaemonProxyBase: Connection not available. Store: dnskeeper restoredns file", timeout=8)
    driver.wait_log("Cannot open pipe. Wrong handle.")

    _, began, _ = driver.wait("log:debug", "Windows IPC Start")
    _, ms, _ = driver.wait("signal", "initialConnectionStatusChanged", timeout=10)
    # Qt's coarse timers may fire up to 5 % early.
    assert 4700 <= ms - began <= 6500
    assert "disconnect" in driver.texts("signal")

    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver.wait("signal", "connected", timeout=15)
        for n, text in enumerate(["setup init", "route add 10.0.0.1 3", "dnskeeper restoredns file"], 1):
            daemon.wait_message(f"SessionIPC[1]: New request: '{n},{text}'")
        assert sent(driver) == ["1,setup init", "2,route add 10.0.0.1 3", "3,dnskeeper restoredns file"]
        assert driver.texts("signal").count("initialConnectionStatusChanged") == 1

        # Stopping the link while connected is quick.
        mark = driver.mark()
        driver.command("destroy")
        _, _, took = driver.wait("destroyed", start=mark)
        assert int(took) < 1500
        assert "DaemonProxyBase: Connection with daemon lost" in driver.logs(mark)
        daemon.wait_message("ReadFile failed. Cannot get result of Async read.")


def test_reconnect_keeps_numbering_and_sends_setup_once(driver, double):
    connect_channel(driver, double, interval=500)
    driver.command("send route add 1 2")
    double.wait_received(2)
    mark = driver.mark()
    with double.away():
        double.drop_client()
        driver.wait_log("DaemonProxyBase: Connection with daemon lost", start=mark)
        driver.wait("signal", "disconnect", start=mark)
        driver.command("send route delete 1 2")
        driver.wait_log("DaemonProxyBase: Connection not available. Store: route delete 1 2", start=mark)
        driver.wait_log("DaemonProxyBase: Connection to vaxo-daemon is not valid, reconnection...", start=mark)
    double.wait_connections(2)
    assert double.wait_received(3) == ["1,setup init", "2,route add 1 2", "3,route delete 1 2"]
    driver.wait("signal", "connected", start=mark)
    assert driver.texts("signal").count("initialConnectionStatusChanged") == 1


def test_kill_holds_back_start_until_its_finished_reply(driver, double):
    connect_channel(driver, double)
    mark = driver.mark()
    driver.command("send killvaxo openvpn")
    driver.command("send killvaxo openvpn")
    driver.command("send startvaxo openvpn \"a.conf\"")
    driver.command("send startvaxo openvpn \"b.conf\"")
    driver.wait_log("DaemonProxyBase: Startvaxo command is buffered", start=mark)
    double.wait_received(2)
    double.reply("2,killvaxo::STARTED::status::0")
    driver.wait("signal", "processOutput killvaxo STARTED::status::0", start=mark)
    time.sleep(0.2)
    assert double.texts() == ["1,setup init", "2,killvaxo openvpn"]

    double.reply("2,killvaxo::FINISHED::status::0")
    assert double.wait_received(3)[2] == "3,startvaxo openvpn \"b.conf\""
    driver.wait("signal", "processOutput killvaxo FINISHED::status::0", start=mark)
    # Other kill replies while no kill is pending go no further.
    double.reply("2,killvaxo::STARTED::status::0")
    driver.wait_log("DaemonProxyBase: Killvaxo reply already got, skipping: 2,killvaxo::STARTED::status::0",
                    start=mark)

    logs = [line for line in driver.logs(mark) if line.startswith("DaemonProxyBase:")]
    assert logs == [
        "DaemonProxyBase: Send command: 2,killvaxo openvpn",
        "DaemonProxyBase: Killvaxo command already sent, skipped",
        "DaemonProxyBase: Startvaxo command is buffered",
        "DaemonProxyBase: Startvaxo command is buffered",
        "DaemonProxyBase: Receive: 2,killvaxo::STARTED::status::0",
        "DaemonProxyBase: Receive: 2,killvaxo::FINISHED::status::0",
        "DaemonProxyBase: Send buffered start vaxo command: startvaxo openvpn \"b.conf\"",
        "DaemonProxyBase: Send command: 3,startvaxo openvpn \"b.conf\"",
        "DaemonProxyBase: Receive: 2,killvaxo::STARTED::status::0",
        "DaemonProxyBase: Killvaxo reply already got, skipping: 2,killvaxo::STARTED::status::0",
    ]
    assert driver.texts("signal", mark) == ["processOutput killvaxo STARTED::status::0",
                                            "processOutput killvaxo FINISHED::status::0"]
    # The start is not held again: kill pending ended with the FINISHED reply.
    driver.command("send startvaxo openvpn \"c.conf\"")
    assert double.wait_received(4)[3] == "4,startvaxo openvpn \"c.conf\""


def test_ipv6_firewall_waits_for_the_ipv4_one_and_only_the_last_goes(driver, double):
    connect_channel(driver, double)
    mark = driver.mark()
    driver.command("send firewall ipv4 shutwall enable 10.0.0.1 0.0.0.0 -1")
    driver.command("send firewall ipv6 shutwall enable ::1 :: -1")
    driver.command("send firewall ipv6 shutwall disable")
    # The form the kill-switch controller uses holds neither word and is never held.
    driver.command("send firewall all shutwall enable 10.0.0.1 0.0.0.0 -1")
    double.wait_received(3)
    # The driver's output can trail the socket: wait for the last line of the burst.
    driver.wait_log("DaemonProxyBase: Send command: 3,firewall all shutwall enable 10.0.0.1 0.0.0.0 -1", start=mark)
    assert driver.logs(mark).count("DaemonProxyBase: Firewall command is buffered") == 2

    double.reply("2,firewall-ipv4-shutwall-enable::STARTED::status::0")
    driver.wait("signal", "processOutput firewall-ipv4-shutwall-enable STARTED::status::0", start=mark)
    time.sleep(0.2)
    assert len(double.received) == 3
    double.reply("2,firewall-ipv4-shutwall-enable::FINISHED::status::0")
    assert double.wait_received(4)[1:] == [
        "2,firewall ipv4 shutwall enable 10.0.0.1 0.0.0.0 -1",
        "3,firewall all shutwall enable 10.0.0.1 0.0.0.0 -1",
        "4,firewall ipv6 shutwall disable",
    ]
    driver.wait_log("DaemonProxyBase: Send buffered Firewall command: firewall ipv6 shutwall disable", start=mark)
    time.sleep(0.2)
    assert len(double.received) == 4


def test_reconnect_releases_what_a_lost_reply_held(driver, double):
    connect_channel(driver, double, interval=500)
    driver.command("send firewall ipv4 shutwall enable 10.0.0.1 0.0.0.0 -1")
    driver.command("send killvaxo openvpn")
    driver.command("send firewall ipv6 shutwall enable ::1 :: -1")
    driver.command("send startvaxo openvpn \"a.conf\"")
    driver.wait_log("DaemonProxyBase: Startvaxo command is buffered")
    double.wait_received(3)
    mark = driver.mark()
    double.drop_client()
    double.wait_connections(2)
    # Held commands go in the order they were given; nothing stays held afterwards.
    assert double.wait_received(5)[3:] == ["4,firewall ipv6 shutwall enable ::1 :: -1",
                                           "5,startvaxo openvpn \"a.conf\""]
    driver.wait("signal", "connected", start=mark)
    driver.command("send killvaxo wireguard")
    driver.command("send startvaxo wireguard")
    double.wait_received(6)
    time.sleep(0.3)
    assert double.texts()[5:] == ["6,killvaxo wireguard"]


def test_empty_command_uses_no_number(driver, double):
    connect_channel(driver, double)
    mark = driver.mark()
    driver.command("send ")
    driver.command("send route add 1 2")
    assert double.wait_received(2)[1] == "2,route add 1 2"
    driver.wait_log("DaemonProxyBase: Command is empty, skipping", start=mark)


def test_replies_reach_the_remote_process_of_their_name(driver, double):
    driver.command("process route")
    driver.command("process setdns")
    connect_channel(driver, double)
    mark = driver.mark()
    driver.command("pstart route route add 10.0.0.1 3")
    assert double.wait_received(2)[1] == "2,route add 10.0.0.1 3"

    double.reply("2,route::STARTED::status::0")
    driver.wait("process", "route started state=1", start=mark)
    double.reply("9,setdns-x::STARTED::status::4")
    driver.wait("process", "setdns error 4 state=0", start=mark)
    # Without a number a reply is dropped before anyone sees it.
    double.reply("x,route::FINISHED::status::1")
    double.reply(",route::FINISHED::status::1")
    double.reply("2,route::FINISHED::status::-1")
    driver.wait("process", "route finished -1 state=2", start=mark)
    assert driver.texts("process", mark) == ["route started state=1", "setdns error 4 state=0",
                                             "route finished -1 state=2"]
    assert driver.texts("signal", mark) == ["processOutput route STARTED::status::0",
                                            "processOutput setdns-x STARTED::status::4",
                                            "processOutput route FINISHED::status::-1"]


def test_emergency_quit_stops_all_attempts(driver, double):
    connect_channel(driver, double, interval=300)
    mark = driver.mark()
    driver.command("emergency")
    driver.wait_log("DaemonProxyBase: Emergency quit", start=mark)
    driver.wait_log("DaemonProxyBase: Connection with daemon lost", start=mark)
    time.sleep(1.2)
    assert double.connections == 1
    assert "DaemonProxyBase: Connection to vaxo-daemon is not valid, reconnection..." not in driver.logs(mark)


def test_destroying_the_channel_while_the_service_is_away(driver):
    driver.command("channel")
    driver.wait_log("Cannot open pipe. Wrong handle.")
    driver.command("destroy")
    driver.wait("destroyed", timeout=10)
    # Nothing calls into the destroyed channel afterwards.
    time.sleep(0.5)
    driver.command("channel 300")
    driver.wait_log("Cannot open pipe. Wrong handle.", start=driver.mark() - 1)
    driver.command("quit")


def test_a_stored_kill_sets_nothing_pending(workspace, driver):
    driver.command("channel 300")
    driver.command("send killvaxo openvpn")
    driver.wait_log("DaemonProxyBase: Connection not available. Store: killvaxo openvpn")
    double = PipeDouble(workspace.socket)
    try:
        assert double.wait_received(2) == ["1,setup init", "2,killvaxo openvpn"]
        mark = driver.mark()
        # Stored commands go out as they are: the kill's STARTED reply finds no pending kill.
        double.reply("2,killvaxo::STARTED::status::0")
        driver.wait_log("DaemonProxyBase: Killvaxo reply already got, skipping: 2,killvaxo::STARTED::status::0",
                        start=mark)
        double.reply("2,killvaxo::FINISHED::status::0")
        driver.wait("signal", "processOutput killvaxo FINISHED::status::0", start=mark)
        driver.command("send startvaxo openvpn")
        assert double.wait_received(3)[2] == "3,startvaxo openvpn"
    finally:
        double.close()
