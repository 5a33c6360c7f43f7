"""The kill-switch controller: what it asks the service for and what it reports, for sequences of
connection states, calls and service replies; the service is played through the pipe double."""

import pytest

from senders_testing import SendersDriver, Session, client_env

SERVER = "10.1.2.3"
ENABLE = f"firewall all enable shutwall {SERVER} 0.0.0.0 -1"
# A server in another data centre, which a new attempt may choose.
OTHER = "10.4.5.6"
ENABLE_OTHER = f"firewall all enable shutwall {OTHER} 0.0.0.0 -1"
DISABLE = "firewall all disable shutwall 0.0.0.0 0.0.0.0 -1"
ENABLE_TAG = "firewall-all-enable-shutwall"
DISABLE_TAG = "firewall-all-disable-shutwall"

CONNECT = ["state prepare", f"server {SERVER}", "state started", "state connected"]
CONNECT_OTHER = ["state prepare", f"server {OTHER}", "state started", "state connected"]
USER_DISCONNECT = ["state disconnecting", "state stopped"]


def ok(tag):
    return ("finish", tag, 0)


def fail(tag, code=1):
    return ("finish", tag, code)


def play(session, steps):
    for step in steps:
        if isinstance(step, tuple):
            _, tag, code = step
            session.finish(tag, code)
        else:
            session.run(step)


def reports(driver, start=0):
    """The controller's signals in short: state texts, "active=<bool>" and "stopForced"."""
    short = []
    for text in driver.signals(start):
        if text.startswith("shutwallState "):
            short.append(text.split(" ", 1)[1])
        elif text.startswith("shutWallActivatedChanged "):
            short.append("active=" + text.split(" ", 1)[1])
        elif text == "shutWallStopForced":
            short.append("stopForced")
    return short


CASES = {
    "connect then user disconnect": (
        "on", [*CONNECT, ok(ENABLE_TAG), *USER_DISCONNECT, ok(DISABLE_TAG)],
        [ENABLE, DISABLE],
        ["active=true", "ks_activate_ok", "active=false", "ks_deactivate_ok"]),
    "setting off: connected sends nothing, a forced deactivation still goes": (
        "off", [*CONNECT, *USER_DISCONNECT, "fw forceDeactivate"],
        [DISABLE],
        []),
    "unexpected end fires once and keeps the filters": (
        "on", [*CONNECT, ok(ENABLE_TAG), "state stopped", "state stopped"],
        [ENABLE],
        ["active=true", "ks_activate_ok", "shutwallactive"]),
    "error before connected fires although nothing was activated": (
        "on", ["state prepare", f"server {SERVER}", "state started", "state error", "state stopped"],
        [],
        ["shutwallactive"]),
    "quit forbids firing: the end of the tunnel lifts the filters": (
        "on", [*CONNECT, ok(ENABLE_TAG), "fw setFiringAllowed 0", "state stopped", ok(DISABLE_TAG)],
        [ENABLE, DISABLE],
        ["active=true", "ks_activate_ok", "active=false", "ks_deactivate_ok"]),
    "tunnel-level reconnection activates again": (
        "on", [*CONNECT, ok(ENABLE_TAG), "state reconnecting", "state connected", ok(ENABLE_TAG)],
        [ENABLE, ENABLE],
        ["active=true", "ks_activate_ok", "active=true", "ks_activate_ok"]),
    "failed activation": (
        "on", [*CONNECT, fail(ENABLE_TAG)],
        [ENABLE],
        ["active=false", "ks_activate_fail"]),
    "failed deactivation keeps the filters counted as installed": (
        "on", ["fw repeatWindow 0", *CONNECT, ok(ENABLE_TAG), *USER_DISCONNECT, fail(DISABLE_TAG),
               "fw deactivateShutWall", ok(DISABLE_TAG), "fw deactivateShutWall"],
        [ENABLE, DISABLE, DISABLE],
        ["active=true", "ks_activate_ok", "active=true", "ks_deactivate_fail", "active=false",
         "ks_deactivate_ok"]),
    "planned reconnection keeps the filters until the next connected": (
        "on", [*CONNECT, ok(ENABLE_TAG), "fw keepProtection", *USER_DISCONNECT, *CONNECT],
        [ENABLE, ENABLE],
        ["active=true", "ks_activate_ok"]),
    # A new attempt chooses its location again: the standing filters let only the server of the
    # last tunnel through, and are moved to the chosen one before its tunnel starts.
    "planned reconnection to another server moves the filters to it at once": (
        "on", [*CONNECT, ok(ENABLE_TAG), "fw keepProtection", *USER_DISCONNECT, "state prepare", f"server {OTHER}",
               ok(ENABLE_TAG), "state started", "state connected"],
        [ENABLE, ENABLE_OTHER, ENABLE_OTHER],
        ["active=true", "ks_activate_ok", "active=true", "ks_activate_ok"]),
    "a fired kill switch moves its filters to the server of the next connection": (
        "on", [*CONNECT, ok(ENABLE_TAG), "state stopped", "state prepare", f"server {OTHER}", ok(ENABLE_TAG),
               "state started", "state connected"],
        [ENABLE, ENABLE_OTHER, ENABLE_OTHER],
        ["active=true", "ks_activate_ok", "shutwallactive", "active=true", "ks_activate_ok"]),
    "filters on their way out are not moved": (
        "on", [*CONNECT, ok(ENABLE_TAG), *USER_DISCONNECT, *CONNECT_OTHER],
        [ENABLE, DISABLE, ENABLE_OTHER],
        ["active=true", "ks_activate_ok"]),
    "filters the setting does not ask for are not moved": (
        "off", [f"server {SERVER}", "fw updateShutWall", ok(ENABLE_TAG), *CONNECT_OTHER],
        [ENABLE],
        ["active=true", "ks_activate_ok"]),
    "keep protection needs installed filters": (
        "on", [*CONNECT, "fw keepProtection", ok(ENABLE_TAG), "fw repeatWindow 0", *USER_DISCONNECT],
        [ENABLE, DISABLE],
        ["active=true", "ks_activate_ok"]),
    "forced deactivation of a fired kill switch closes its popup": (
        "on", [*CONNECT, ok(ENABLE_TAG), "state stopped", "fw forceDeactivate", ok(DISABLE_TAG)],
        [ENABLE, DISABLE],
        ["active=true", "ks_activate_ok", "shutwallactive", "close_popup", "active=false", "ks_deactivate_ok"]),
    "deactivation while not activated is skipped": (
        "on", ["state prepare", "fw deactivateShutWall"],
        [],
        []),
    "first forceStop only arms, the next request runs forced": (
        "off", [f"server {SERVER}", "fw forceStop", "fw activateShutWall", ok(ENABLE_TAG), "fw forceStop"],
        [ENABLE, DISABLE],
        ["active=true", "ks_activate_ok", "stopForced"]),
    "second deactivation within five seconds is dropped": (
        "on", ["fw forceDeactivate", "fw forceDeactivate"],
        [DISABLE],
        []),
    "an activation between two deactivations lets both through": (
        "on", ["fw forceDeactivate", f"server {SERVER}", "fw updateShutWall", "fw forceDeactivate",
               ok(DISABLE_TAG), ok(ENABLE_TAG), ok(DISABLE_TAG)],
        [DISABLE, ENABLE, DISABLE],
        ["active=false", "ks_deactivate_ok", "active=true", "ks_activate_ok", "active=false", "ks_deactivate_ok"]),
    # Replies are matched by name: a second activation goes out only when the first has ended,
    # and of several that come meanwhile only the last.
    "one request per action with the service": (
        "on", [*CONNECT, "state reconnecting", "state connected", "state reconnecting", "state connected",
               ok(ENABLE_TAG), ok(ENABLE_TAG)],
        [ENABLE, ENABLE],
        ["active=true", "ks_activate_ok", "active=true", "ks_activate_ok"]),
}


@pytest.mark.parametrize("setting,steps,requests,signals", CASES.values(), ids=CASES.keys())
def test_state_sequences(session, driver, setting, steps, requests, signals):
    session.run(f"firewall {setting}")
    play(session, steps)
    assert session.requests() == requests
    assert reports(driver) == signals


@pytest.mark.parametrize("server", ["", "vpn.example.org", "10.1.2", "010.1.2.3", "fd00::1", "10.1.2.3 x"])
def test_never_activated_without_a_dotted_server_address(session, driver, server):
    session.run("firewall on", "state prepare", f"server {server}", "state started", "state connected")
    assert session.requests() == []
    assert reports(driver) == ["ks_activate_fail"]
    assert any(line.startswith("FireWallController: No server address to permit, ShutWall not activated")
               for line in driver.logs())


def test_an_address_that_does_not_check_out_replaces_the_last_good_one(session, driver):
    session.run("firewall on", *CONNECT)
    session.finish(ENABLE_TAG)
    session.run(*USER_DISCONNECT)
    session.finish(DISABLE_TAG)
    # The old server must not be permitted for a connection to another one.
    session.run("state prepare", "server vpn.example.org", "state started", "state connected")
    assert session.requests() == [ENABLE, DISABLE]
    assert reports(driver)[-1] == "ks_activate_fail"


def test_fired_state_and_time_are_kept(session, driver):
    session.run("firewall on", *CONNECT)
    session.finish(ENABLE_TAG)
    session.run("state error", "fw query")
    _, _, text = driver.wait("fw")
    fields = dict(item.split("=") for item in text.split())
    assert fields["activated"] == "true" and fields["fired"] == "true"
    assert int(fields["firedTimestamp"]) > 1_600_000_000
    assert "FireWallController: Shutwall was fired, internet connection will be blocked until shutwall is " \
           "deactivated or until connection to the VPN tunnel is established." in driver.logs()


def test_swallowed_forced_deactivation_leaves_force_for_the_next_request(session, driver):
    session.run("firewall on", *CONNECT)
    session.finish(ENABLE_TAG)
    session.run("fw keepProtection", "fw forceDeactivate")
    assert session.requests() == [ENABLE]
    mark = driver.mark()
    session.run(*USER_DISCONNECT)
    assert session.requests() == [ENABLE, DISABLE]
    assert "FireWallController: Deactivating ShutWall, force flag: 1" in driver.logs(mark)


def test_log_lines_of_a_request_and_its_result(session, driver):
    session.run("firewall on", *CONNECT)
    session.finish(ENABLE_TAG, 3)
    logs = driver.logs()
    for line in [
        "FireWallController: ShutWall is enabled",
        "FireWallController: Request to change ShutWall state, activate: true",
        "FireWallController: Activating ShutWall, force flag: 0",
        f"FireWallController: Start remote process, args '{ENABLE}', tag: '{ENABLE_TAG}'",
        f"FireWallController: Finished remote, args: '{ENABLE}', exitStatus: 3",
        "FireWallController: Remote process, activate: true, status: false",
        "FireWallController: Set ShutWall activated, current: false, new state: false, state string: "
        "ks_activate_fail",
        "FireWallController: New state is active: false, state string: ks_activate_fail",
    ]:
        assert line in logs, line


def test_deactivate_and_wait_returns_with_the_result(session, driver, double):
    session.run("firewall on")
    mark = driver.mark()
    driver.command("fw deactivateAndWait 60000")
    received = double.wait_received(2)
    assert received[-1].split(",", 1)[1] == DISABLE
    session.reply(DISABLE_TAG, "STARTED::status::0")
    double.reply(f"900,{DISABLE_TAG}::FINISHED::status::0")
    _, _, text = driver.wait("result", start=mark, timeout=30)
    verdict, took = text.split()[1:]
    assert verdict == "true" and int(took) < 60000


def test_deactivate_and_wait_with_nothing_sent_returns_at_once(session, driver):
    session.run("firewall on", *CONNECT)
    session.finish(ENABLE_TAG)
    session.run("fw keepProtection")
    mark = driver.mark()
    driver.command("fw deactivateAndWait 60000")
    _, _, text = driver.wait("result", start=mark, timeout=30)
    assert text.split()[1] == "false"
    assert session.requests() == [ENABLE]


def test_a_lost_service_link_releases_the_waiting_request(workspace, driver, double):
    driver.command("channel 300")
    double.wait_connections(1)
    driver.wait("signal", "connected")
    session = Session(driver, double)
    session.run("firewall on", *CONNECT, "state reconnecting", "state connected")
    assert session.requests() == [ENABLE]
    mark = driver.mark()
    double.drop_client()
    driver.wait("signal", "disconnect", start=mark)
    double.wait_connections(2)
    driver.wait("signal", "connected", start=mark)
    # The activation that waited went out once the link was back.
    assert session.requests() == [ENABLE, ENABLE]
    session.finish(ENABLE_TAG)
    assert reports(driver) == ["active=true", "ks_activate_ok"]


def test_deactivate_and_wait_is_bounded_without_a_service(workspace):
    with SendersDriver(workspace, client_env(workspace)) as driver:
        driver.command("channel")
        driver.command("firewall on")
        driver.command("fw deactivateAndWait 500")
        _, _, text = driver.wait("result", timeout=30)
        assert text.split()[1] == "false"
        assert "DaemonProxyBase: Connection not available. Store: " + DISABLE in driver.logs()
        assert driver.close() == 0
