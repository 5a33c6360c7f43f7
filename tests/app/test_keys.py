"""WireGuard key registration, regeneration and removal against the lab's web API double."""

import json
from pathlib import Path

import pytest

KEY = "Ab+/0c1d2e3f4g5h6i7j8k9l0m1n2o3p4q5r6s7t8u9="
NEW_KEY = "zZ+/yY+/xX0123456789ABCDEFGHIJKLMNOPQRSTUVW="


def test_a_key_is_registered_and_its_answer_read_exactly(lab, client):
    mark = lab.mark()
    run = client.probe("key-add", KEY)
    ok, code, key_id, ipv4, ipv6 = run.one("requestWireguardKeyAddFinished")
    keys = json.loads(Path(lab["LAB_WEBAPI_DIR"], "keys.json").read_text())
    assert (ok, code) == (True, 0)
    assert keys[str(key_id)] == {"key": KEY, "ipv4": ipv4, "ipv6": ipv6}
    [request] = lab.requests(mark)
    assert (request["method"], request["path"]) == ("POST", "/v3/api/keys")
    assert request["form"] == [["username", client.user], ["password", client.password], ["key", KEY]]
    assert dict(request["headers"])["Content-Type"] == "application/x-www-form-urlencoded"


def test_a_key_is_regenerated_under_its_number(lab, client):
    first = client.probe("key-add", KEY).one("requestWireguardKeyAddFinished")
    mark = lab.mark()
    run = client.probe("key-update", str(first[2]), NEW_KEY)
    assert run.one("requestWireguardKeyAddFinished") == [True, 0, first[2], first[3], first[4]]
    assert not run.of("requestWireguardKeyUpdateFinished")
    [request] = lab.requests(mark)
    assert (request["method"], request["path"]) == ("POST", f"/v3/api/keys/{first[2]}/regenerate")
    assert request["form"] == [["username", client.user], ["password", client.password], ["key", NEW_KEY]]


@pytest.mark.parametrize("command,reply,result,log", [
    (("key-update", "7", KEY), {"status": 429, "json": {"success": False}}, [False, 429, 0, "", ""], "Reply code: 429"),
    (("key-update", "7", KEY), {"status": 404}, [False, 404, 0, "", ""], "Reply code: 404"),
    (("key-update", "7", KEY), {"close": True}, [False, 2, 0, "", ""], None),
    (("key-add", KEY), {"status": 404}, [False, 203, 0, "", ""], None),
    (("key-add", KEY), {"status": 429}, [False, 299, 0, "", ""], None),
    (("key-add", KEY), {"json": {"success": False, "type": "TooManyKeys"}}, [False, 0, 0, "", ""], None),
    (("key-add", KEY), {"raw": "not json"}, [False, 0, 0, "", ""], None),
    (("key-add", KEY), {"json": {"success": True, "key": {"id": 4294967298, "ipv4": "10.64.0.3/32",
                                                          "ipv6": "fd00:64::3/128"}}},
     [True, 0, 2, "10.64.0.3/32", "fd00:64::3/128"], None),
    # Tunnel addresses go into the WireGuard configuration: anything else is refused.
    (("key-add", KEY), {"json": {"success": True, "key": {"id": 3, "ipv4": "10.64.0.3\nPostUp = x", "ipv6": ""}}},
     [False, 0, 0, "", ""], "Refused a key reply"),
    (("key-add", KEY), {"json": {"success": True, "key": {"id": 3, "ipv4": "10.64.0.3", "ipv6": "nope"}}},
     [False, 0, 0, "", ""], "Refused a key reply"),
    # Checked as the configuration builder checks them: a prefix is digits only, an IPv6
    # address has no scope.
    (("key-add", KEY), {"json": {"success": True, "key": {"id": 3, "ipv4": "10.64.0.2/+24", "ipv6": ""}}},
     [False, 0, 0, "", ""], "Refused a key reply"),
    (("key-add", KEY), {"json": {"success": True, "key": {"id": 3, "ipv4": "10.64.0.2/ 24", "ipv6": ""}}},
     [False, 0, 0, "", ""], "Refused a key reply"),
    (("key-update", "3", KEY), {"json": {"success": True, "key": {"id": 3, "ipv4": "10.64.0.2",
                                                                  "ipv6": "fe80::1%eth0"}}},
     [False, 0, 0, "", ""], "Refused a key reply"),
])
def test_key_failures_give_their_codes(lab, client, command, reply, result, log):
    route = "key-regenerate" if command[0] == "key-update" else "key-add"
    lab.scenario({route: reply})
    run = client.probe(*command)
    assert run.one("requestWireguardKeyAddFinished") == result
    if log:
        assert run.logged(log)


def test_a_key_removal_reports_nothing(lab, client):
    added = client.probe("key-add", KEY).one("requestWireguardKeyAddFinished")
    for expected_error in (0, 203):  # the key, then a key that is gone
        mark = lab.mark()
        run = client.probe("key-remove", str(added[2]))
        assert run.one("keyRemoveReplyFinished") == [expected_error]
        assert [signal for signal, _ in run.results] == ["keyRemoveReplyFinished"]
        [request] = lab.requests(mark)
        assert (request["method"], request["path"]) == ("DELETE", f"/v3/api/keys/{added[2]}")
        assert request["form"] == [["username", client.user], ["password", client.password]]
