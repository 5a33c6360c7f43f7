"""The account's IPv6 and compression switches on the web API double, and what the client
keeps of them."""

import pytest


@pytest.mark.parametrize("command,field,other,key", [
    ("ipv6-setting", "ipv6", "compression", "data[ipv6_enabled]"),
    ("compression", "compression", "ipv6", "data[compression_enabled]"),
])
def test_a_switch_is_sent_and_mirrored(lab, client, command, field, other, key):
    mark = lab.mark()
    run = client.probe("login", "then", command, "on", "then", command, "off", "then", command, "on")
    results = run.of(f"requestSet{'IPv6' if field == 'ipv6' else 'Compression'}Finished")
    assert results == [[True, 0]] * 3
    infos = [args[0] for args in run.of("userInfo")]
    assert [info[field] for info in infos][1:] == [True, False, True]
    assert all(info[other] == infos[0][other] for info in infos)
    requests = lab.requests(mark, route="user")
    assert [r["method"] for r in requests] == ["PUT"] * 3
    assert [r["form"] for r in requests] == [
        [["username", client.user], ["password", client.password], [key, value]] for value in ("1", "0", "1")]
    # Each reply is logged once, by its own completion.
    assert len(run.logged("NetworkApi: Finished https://api.vaxo.test/v2/api/client/user")) == 3


@pytest.mark.parametrize("reply,result", [
    ({"json": {"success": False}}, [False, 0]),
    ({"status": 401, "json": {"success": False}}, [False, 204]),
    ({"raw": ""}, [False, 0]),
])
def test_a_refused_switch_changes_nothing(lab, client, reply, result):
    lab.scenario({"user": reply})
    run = client.probe("login", "then", "ipv6-setting", "off", "then", "ipv6-setting", "on")
    assert run.of("requestSetIPv6Finished") == [result, result]
    logged_in, *after = [args[0] for args in run.of("userInfo")]
    assert [info["ipv6"] for info in after] == [logged_in["ipv6"]] * 2


def test_two_switches_in_flight_each_report_their_own_reply(lab, client):
    # Both requests leave before either answer is read; "on" is accepted, "off" refused.
    lab.scenario({"user": {"by_form": "data[compression_enabled]",
                           "cases": {"1": {"json": {"success": True}}, "0": {"json": {"success": False}}}}})
    mark = lab.mark()
    run = client.probe("compression", "on", "then", "compression", "off", options=("--together",))
    assert sorted(map(tuple, run.of("requestSetCompressionFinished"))) == [(False, 0), (True, 0)]
    # Whichever answer came first, the refusal of "off" leaves the value the success of "on" set.
    assert run.of("userInfo")[-1][0]["compression"] is True
    assert len(lab.requests(mark, route="user")) == 2
    assert len(run.logged("NetworkApi: Finished https://api.vaxo.test/v2/api/client/user")) == 2
