"""The connection vote, the support message and the public address calls against the lab's
web API double."""

import pytest


def test_a_vote_arrives_as_given(lab, client):
    mark = lab.mark()
    run = client.probe("vote", "bad", "slow & choppy + 100% sure", options=("--email", "first+vpn@example.org"))
    assert run.one("requestConnectionFeedbackFinished") == [True, 0]
    [request] = lab.requests(mark)
    assert (request["method"], request["path"]) == ("POST", "/v3/api/client/vote")
    # The "+" of the e-mail address arrives as a "+", not as the space a form decoder makes of it.
    assert request["form"] == [["username", client.user], ["email", "first+vpn@example.org"], ["vote", "0"],
                               ["message", "slow & choppy + 100% sure"]]
    good = client.probe("vote", "good", "", options=("--email", "a@example.org"))
    assert good.one("requestConnectionFeedbackFinished") == [True, 0]
    assert lab.requests(mark + 1)[0]["form"][2] == ["vote", "1"]


def test_a_support_message_carries_its_fields_in_key_order_and_two_headers(lab, client):
    mark = lab.mark()
    run = client.probe("support", "Help: it's 100% broken & slow", "b=true", "a=x", "settings%5Btcp%5D=false",
                       "archive=UEsDBA+/=", options=("--email", "me@example.org"))
    assert run.one("requestSupportMessageFinished") == [True, 0]
    [request] = lab.requests(mark)
    assert request["form"] == [["username", client.user], ["email", "me@example.org"],
                               ["message", "Help: it's 100% broken & slow"], ["a", "x"], ["archive", "UEsDBA+/="],
                               ["b", "1"], ["settings[tcp]", "0"]]
    headers = dict(request["headers"])
    assert "Vaxo-App-Locale" not in headers and "Vaxo-App-Platform" not in headers
    assert headers["Vaxo-Software"].endswith(" 2.0.0.4203")
    assert headers["Accept"] == "application/json"


@pytest.mark.parametrize("command,route,reply,result", [
    (("vote", "good", "x"), "vote", {"status": 500, "json": {"success": False, "type": "E", "message": "m"}},
     ["requestConnectionFeedbackFinished", [False, 401]]),
    (("vote", "good", "x"), "vote", {"raw": ""}, ["requestConnectionFeedbackFinished", [False, 0]]),
    (("support", "x"), "support", {"raw": ""}, ["requestSupportMessageFinished", [False, 0]]),
    (("support", "x"), "support", {"status": 413, "json": {"success": False}}, ["requestSupportMessageFinished",
                                                                               [False, 299]]),
])
def test_vote_and_support_failures(lab, client, command, route, reply, result):
    lab.scenario({route: reply})
    run = client.probe(*command)
    assert run.one(result[0]) == result[1]


def test_the_public_addresses_as_the_service_sees_them(lab, client):
    run = client.probe("ipv4", "then", "ipv6")
    assert run.one("requestIpv4AddressFinished") == [True, lab["LAB_CLIENT_IP"], 0]
    [ok, address, code] = run.one("requestIpv6AddressFinished")
    assert (ok, code) == (True, 0) and address.startswith("fd00:18::")


def test_an_address_request_tries_ten_times_then_reports_failure(lab, client):
    lab.scenario({"ptr": {"json": {"success": False, "type": "E", "message": "m"}}})
    mark = lab.mark()
    run = client.probe("ipv4", options=("--retry-delay-ms", "20"))
    assert run.one("requestIpv4AddressFinished") == [False, "", 0]
    assert len(lab.requests(mark, route="ptr")) == 10


def test_a_late_success_is_reported_with_the_address(lab, client):
    lab.scenario({"ptr": [{"status": 502}, {"close": True}, {"json": {"success": True, "ip": "192.0.2.7"}}]})
    run = client.probe("ipv4", options=("--retry-delay-ms", "20"))
    assert run.one("requestIpv4AddressFinished") == [True, "192.0.2.7", 0]


@pytest.mark.parametrize("reply,result", [
    ({"json": {"nothing": 1}}, [True, "", 0]),
    ({"json": {"origin": "2001:db8::5"}}, [True, "2001:db8::5", 0]),
])
def test_ipv6_answers(lab, client, reply, result):
    lab.scenario({"ipv6": reply})
    assert client.probe("ipv6").one("requestIpv6AddressFinished") == result


def test_an_address_request_past_its_time_out_is_retried(lab, client):
    lab.scenario({"ipv6": [{"delay": 30, "json": {"origin": "late"}}, {"json": {"origin": "2001:db8::6"}}]})
    mark = lab.mark()
    run = client.probe("ipv6", options=("--address-timeout-ms", "1500", "--retry-delay-ms", "20"))
    assert run.one("requestIpv6AddressFinished") == [True, "2001:db8::6", 0]
    assert run.logged("ReplyTimeout: Reply 'https://ipv6.vaxo.test/ip', cancelled by timer")
    assert len(lab.requests(mark, route="ipv6")) >= 2
