"""Login against the lab's web API double: the form and headers the service receives, the
account data the client keeps, and the answers to refusals, outages and silence."""

import contextlib
import json
import platform
import time
from pathlib import Path

import pytest

API = "https://api.vaxo.test/v2/api/client/"
# How far apart the double's stamps of two requests may be from their sending.
SLACK = 0.1
FIELDS = {  # UserInfo field -> key of the service's "user" object
    "active": "active", "activePaying": "active_paying", "allowedDevices": "allowed_devices", "admin": "admin",
    "recurring": "recurring", "failedPayment": "failed_payment", "email": "email", "isEmailReal": "is_email_real",
    "timestamp": "timestamp", "devices": "devices", "ipv6": "ipv6", "compression": "compression",
    "circumvention": "circumvention", "ports": "ports", "portforward": "portforward",
    "desktopClient": "desktop_client", "browserExtension": "browser_extension",
}


def os_release():
    values = {}
    for line in Path("/etc/os-release").read_text().splitlines():
        key, _, value = line.partition("=")
        values[key] = value.strip('"')
    return values


def test_login_sends_the_form_and_headers_and_keeps_the_account_the_service_sent(lab, client):
    mark = lab.mark()
    run = client.probe("login")
    assert run.one("requestUserCredentialsFinished") == [True, 0]
    info = run.one("userInfo")[0]
    user = json.loads(Path(lab["LAB_WEBAPI_DIR"], "account.json").read_text())
    for field, key in FIELDS.items():
        assert info[field] == user[key], field
    addons = user["addons"]
    assert info["publicIpv4Active"] == addons["public-ipv4"]["active"]
    assert info["publicIpv4Timestamp"] == addons["public-ipv4"]["timestamp"]
    assert info["publicIpv4Ports"] == addons["public-ipv4"]["ports"]
    assert info["publicIpv4Slug"] == addons["public-ipv4"]["slug"]
    assert info["multihopActive"] == addons["multihop"]["active"]
    assert info["multihopPorts"] == addons["multihop"]["ports"]
    # A successful login is not logged.
    assert not run.logged("Finished " + API)

    [request] = lab.requests(mark)
    assert (request["route"], request["method"], request["path"]) == ("login", "POST", "/v2/api/client/")
    assert request["form"] == [["username", client.user], ["password", client.password]]
    headers = dict(request["headers"])
    release = os_release()
    assert headers["Vaxo-App-Locale"] == "c"
    assert headers["Vaxo-App-Platform"] == f"{release['ID']} {release['VERSION_ID']}"
    assert headers["Vaxo-Software"] == f"{release['ID']} {release['VERSION_ID']}({platform.machine()}) 2.0.0.4203"
    assert headers["Accept"] == "application/json"
    assert headers["Content-Type"] == "application/x-www-form-urlencoded"


def test_credentials_arrive_exactly_as_typed(lab, client):
    client.user = "first+last%41 &x"
    client.set_password("p+&=% €x%2B")
    lab.scenario({"login": {"json": {"success": True, "user": {"active": True}}}})
    mark = lab.mark()
    run = client.probe("login")
    assert run.one("requestUserCredentialsFinished") == [True, 0]
    [request] = lab.requests(mark)
    assert request["form"] == [["username", "first+last%41 &x"], ["password", "p+&=% €x%2B"]]
    # The password never appears in the client's log.
    assert not run.logged("p+&=%")


@pytest.mark.parametrize("locale,word", [("nb_NO.UTF-8", "no"), ("nn_NO.UTF-8", "no"), ("de_DE.UTF-8", "de"),
                                         ("sv_SE.UTF-8", "sv")])
def test_the_locale_header_names_the_language(lab, client, locale, word):
    mark = lab.mark()
    client.probe("login", env=client.env(LC_ALL=locale))
    [request] = lab.requests(mark)
    assert dict(request["headers"])["Vaxo-App-Locale"] == word


@pytest.mark.parametrize("reply,result,reachable", [
    ({"status": 401, "json": {"success": False, "type": "UserNotFoundException", "message": "no"}}, [False, -1], True),
    ({"status": 401, "json": {"success": False, "type": "AuthenticationFailedException"}}, [False, 204], True),
    ({"status": 401}, [False, 204], True),
    ({"status": 503, "raw": "Service Unavailable"}, [False, 403], False),
    ({"status": 200, "json": {"success": False, "type": "UserNotFoundException"}}, [False, -1], True),
    ({"status": 200}, [False, 0], True),
    ({"close": True}, [False, 2], False),
])
def test_refusals_and_outages(lab, client, reply, result, reachable):
    lab.scenario({"login": reply})
    run = client.probe("login", "then", "reachable")
    assert run.one("requestUserCredentialsFinished") == result
    assert run.one("isServiceReachable") == [reachable]
    if result[1] not in (0, -1):
        [line] = run.logged("NetworkApi: Finished " + API)
        assert line.startswith(f"NetworkApi: Finished {API}, error code: {result[1]} (")


def test_a_refusal_logs_at_most_a_hundred_bytes_of_its_body(lab, client):
    body = {"success": False, "type": "AuthenticationFailedException", "message": "x" * 300}
    lab.scenario({"login": {"status": 401, "json": body}})
    run = client.probe("login")
    index = run.log.index(run.logged("NetworkApi: Finished " + API)[0])
    assert run.log[index + 1] == json.dumps(body)[:100] + "..."


def test_a_body_cannot_make_up_log_lines(lab, client):
    lab.scenario({"login": {"status": 401, "raw": "x\nNetworkApi: Finished forged\r\n"}})
    run = client.probe("login")
    assert "\nNetworkApi: Finished forged" not in run.stderr
    assert run.logged("x\\x0aNetworkApi: Finished forged\\x0d\\x0a")


def test_a_reply_past_the_time_out_is_closed_and_reported_as_canceled(lab, client):
    lab.scenario({"login": {"delay": 30, "json": {"success": True, "user": {}}}})
    run = client.probe("login", "then", "reachable", options=("--timeout-ms", "700"))
    assert run.one("requestUserCredentialsFinished") == [False, 5]
    assert run.one("isServiceReachable") == [False]
    assert run.logged(f"ReplyTimeout: Reply '{API}', cancelled by timer")
    assert run.logged(f"NetworkApi: Finished {API}, error code: 5 (Operation canceled)")


def test_a_failed_login_after_a_good_one_keeps_devices_and_keys(lab, client):
    key = "VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo="
    lab.scenario({"login": [{"default": True},
                            {"status": 401, "json": {"success": False, "type": "UserNotFoundException"}}]})
    run = client.probe("key-add", key, "then", "login", "then", "login")
    assert run.of("requestUserCredentialsFinished") == [[True, 0], [False, -1]]
    good, failed = [args[0] for args in run.of("userInfo")]
    assert good["publicKeys"] == [key]
    assert failed["publicKeys"] == [key]
    assert failed["allowedDevices"] == good["allowedDevices"] == 5
    assert failed["active"] is False and failed["ports"] == [] and failed["email"] == ""


@pytest.mark.parametrize("reply,code", [
    ({"status": 503, "raw": "Service Unavailable"}, 403),
    ({"status": 500, "json": {"success": False, "type": "InternalError"}}, 401),
    ({"status": 429, "json": {"success": False, "type": "TooManyRequests"}}, 299),
    ({"json": {"success": True, "user": {"active": True}}, "cut": 25}, 2),
    ({"raw": "<html>maintenance</html>"}, 0),
    ({"close": True}, 2),
], ids=["unavailable", "server-error", "too-many-requests", "cut-off-body", "not-json", "closed"])
def test_logins_the_service_failed_are_spaced_out_ever_further(lab, client, reply, code):
    """A service that cannot answer a login is not asked again at once: the pages sign in again
    as soon as the network looks fine, which posted the password every few seconds."""
    lab.scenario({"login": reply})
    mark = lab.mark()
    run = client.probe("login", "then", "login", "then", "login", options=("--login-retry-ms", "500"))
    assert run.of("requestUserCredentialsFinished") == [[False, code]] * 3
    times = [r["time"] for r in lab.requests(mark, route="login")]
    gaps = [b - a for a, b in zip(times, times[1:])]
    # The double stamps each request when its thread gets to it: a few ms either way.
    assert len(gaps) == 2 and gaps[0] >= 0.5 - SLACK and gaps[1] >= 1.0 - SLACK, gaps
    assert [line.rsplit(" ", 2)[-2] for line in run.logged("NetworkApi: The service failed the login")] == [
        "0.5", "1", "2"]


def test_a_refusal_holds_nothing_back(lab, client):
    lab.scenario({"login": {"status": 401, "json": {"success": False, "type": "AuthenticationFailedException"}}})
    run = client.probe("login", "then", "login", options=("--login-retry-ms", "60000"))
    assert len(run.of("requestUserCredentialsFinished")) == 2
    assert not run.logged("NetworkApi: The service failed the login")
    assert not run.logged("NetworkApi: Login sent in")


def test_a_login_whose_connection_closes_without_an_answer_is_sent_once(lab, client):
    """The network layer sends a request again by itself when its connection closes before the
    answer: four logins with the password went out for each one the client made."""
    lab.scenario({"login": {"close": True}})
    mark = lab.mark()
    run = client.probe("login", options=("--login-retry-ms", "100"))
    assert run.one("requestUserCredentialsFinished") == [False, 2]
    assert [r["form"] for r in lab.requests(mark)] == [[["username", client.user], ["password", client.password]]]
    [line] = run.logged("NetworkApi: Finished " + API)
    assert line == f"NetworkApi: Finished {API}, error code: 2 (Connection closed)"
    assert run.logged("NetworkApi: The service failed the login (connection closed), the next one waits 0.1 s")


@pytest.mark.parametrize("replies,fins_lost,results,logins", [
    # The service ended the kept connection, and its word of it was lost on the way: the login
    # sent there never reached it.
    ({"default": True, "hang_up": True}, True, [[True, 0], [True, 0]], 2),
    # A service that closes every connection unanswered gets the second login twice, no more.
    ([{"default": True}, {"close": True}], False, [[True, 0], [False, 2]], 3),
], ids=["fin-lost", "closes-every-connection"])
def test_a_login_that_fails_on_a_kept_connection_goes_once_more_on_a_new_one(lab, client, replies, fins_lost,
                                                                             results, logins):
    lab.scenario({"login": replies})
    mark = lab.mark()
    with lab.web_fins_lost() if fins_lost else contextlib.nullcontext():
        run = client.probe("login", "then", "login", options=("--login-retry-ms", "100"))
    assert run.of("requestUserCredentialsFinished") == results
    form = [["username", client.user], ["password", client.password]]
    assert [r["form"] for r in lab.requests(mark, route="login")] == [form] * logins
    assert len(run.logged("(Connection closed)")) == (results[1] == [False, 2])


def test_the_users_own_login_goes_at_once_whatever_the_wait(lab, client):
    lab.scenario({"login": {"status": 503, "headers": {"Retry-After": "300"}}})
    mark = lab.mark()
    run = client.probe("login", "then", "login", "now", "then", "login", "now", options=("--login-retry-ms", "100"))
    assert run.of("requestUserCredentialsFinished") == [[False, 403]] * 3
    assert len(lab.requests(mark, route="login")) == 3
    assert not run.logged("NetworkApi: Login sent in")
    # The wait the service asked for still holds for the program's own logins.
    assert [line.rsplit(" ", 2)[-2] for line in run.logged("NetworkApi: The service failed the login")] == [
        "300", "300", "300"]
    lab.scenario({"login": [{"status": 503}, {"default": True}]})
    run = client.probe("login", "then", "login", "now", options=("--login-retry-ms", "60000"))
    assert run.of("requestUserCredentialsFinished") == [[False, 403], [True, 0]]


def test_the_service_says_when_to_ask_again(lab, client):
    for retry_after in ("seconds", "date"):
        # As a number of seconds, or as the time (whole seconds, in GMT) from which to ask.
        target = int(time.time()) + 4
        value = "3" if retry_after == "seconds" else time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(target))
        lab.scenario({"login": [{"status": 429, "headers": {"Retry-After": value}}, {"default": True}]})
        mark = lab.mark()
        run = client.probe("login", "then", "login", options=("--login-retry-ms", "100"))
        assert run.of("requestUserCredentialsFinished") == [[False, 299], [True, 0]]
        first, second = [r["time"] for r in lab.requests(mark, route="login")]
        if retry_after == "seconds":
            assert second - first >= 3.0 - SLACK, second - first
        else:
            assert second >= target - SLACK, (second, target)


@pytest.mark.parametrize("value", ["900", "1000000", "99999999999999999999", "9" * 400])
def test_a_wait_asked_for_beyond_a_quarter_of_an_hour_is_a_quarter_of_an_hour(lab, client, value):
    lab.scenario({"login": {"status": 429, "headers": {"Retry-After": value}}})
    run = client.probe("login", options=("--login-retry-ms", "100"))
    assert run.logged("NetworkApi: The service failed the login (HTTP 429), the next one waits 900 s")
