"""The server list from the lab's web API double: the records the client keeps, broken entries,
failures that keep the list held, and the built-in list."""

import copy
import json
from pathlib import Path

import pytest


def served_list(lab):
    return json.loads(Path(lab["LAB_WEBAPI_DIR"], "servers.json").read_text())


def expected_records(body):
    records = []
    for dc in body["datacenters"]:
        records.append({"slug": dc["slug"], "city": dc["city"], "countryCode": dc["country"].lower(),
                        "countryName": dc["country_name"], "pingAddress": dc["ping_address"], "pools": dc["pools"],
                        "servers": [{"ip": s["ip"], "ptr": s["ptr"], "name": s["name"], "online": s["online"],
                                     "load": s["load"], "publicKey": s["public_key"], "testServer": False,
                                     "testPorts": []} for s in dc["servers"]]})
    return records


def test_the_list_is_read_into_the_records(lab, client):
    mark = lab.mark()
    run = client.probe("servers", "then", "reachable")
    assert run.one("requestAllDataCenterServersFinished") == [True, 0]
    assert run.one("dataCenters")[0] == expected_records(served_list(lab))
    assert run.one("isServiceReachable") == [True]
    [request] = lab.requests(mark)
    assert (request["method"], request["path"], request["form"]) == ("GET", "/v2/api/client/entry", [])
    headers = dict(request["headers"])
    assert {"Vaxo-App-Locale", "Vaxo-App-Platform", "Vaxo-Software", "Accept"} <= set(headers)
    assert not run.logged("NetworkApi: Finished")


def test_entries_with_broken_fields_are_skipped(lab, client):
    body = served_list(lab)
    good = copy.deepcopy(body)
    broken = copy.deepcopy(body["datacenters"][0])
    broken["slug"] = "broken"
    broken["ping_address"] = "not an address"
    body["datacenters"].insert(0, broken)
    body["datacenters"][1]["servers"][0]["ip"] = "198.18.0.1\nremote 192.0.2.66"
    good["datacenters"][0]["servers"].pop(0)
    body["datacenters"][2]["servers"].append("not a server")
    body["datacenters"][3]["servers"][0]["load"] = "low"
    good["datacenters"][2]["servers"].pop(0)
    body["datacenters"].append({"slug": "empty", "country": "FI", "ping_address": "192.0.2.99", "servers": []})
    lab.scenario({"entry": {"json": body}})
    run = client.probe("servers")
    assert run.one("requestAllDataCenterServersFinished") == [True, 0]
    assert run.one("dataCenters")[0] == expected_records(good)
    assert len(run.logged("NetworkApi: Server list:")) == 4


def test_a_server_without_a_load_ranks_last(lab, client):
    body = served_list(lab)
    del body["datacenters"][0]["servers"][0]["load"]
    lab.scenario({"entry": {"json": body}})
    run = client.probe("servers")
    assert run.one("dataCenters")[0][0]["servers"][0]["load"] == 99999


@pytest.mark.parametrize("failure,result", [
    ({"status": 404, "json": {"success": False}}, [False, 203]),
    ({"status": 503}, [False, 403]),
    ({"close": True}, [False, 2]),
    ({"json": {"success": False}}, [False, 0]),
    ({"raw": "<html>maintenance</html>"}, [False, 0]),
])
def test_a_failed_refresh_keeps_the_list_held(lab, client, failure, result):
    lab.scenario({"entry": [{"default": True}, failure]})
    run = client.probe("servers", "then", "servers")
    assert run.of("requestAllDataCenterServersFinished") == [[True, 0], result]
    first, second = run.of("dataCenters")
    assert second == first == [expected_records(served_list(lab))]


def test_a_failed_list_request_is_logged_and_not_read(lab, client):
    lab.scenario({"entry": {"status": 401, "json": served_list(lab)}})
    run = client.probe("servers", "then", "reachable")
    assert run.one("requestAllDataCenterServersFinished") == [False, 204]
    assert run.one("dataCenters") == [[]]
    # Not read: the reachable flag stays as it was (unset).
    assert run.one("isServiceReachable") == [False]
    assert run.logged("NetworkApi: Finished https://api.vaxo.test/v2/api/client/entry, error code: 204")


def test_the_built_in_list_stands_in_when_the_service_fails(lab, client):
    lab.scenario({"entry": {"status": 503}})
    run = client.probe("servers", "then", "default-servers")
    assert run.of("requestAllDataCenterServersFinished") == [[False, 403], [True, 0]]
    failed, built_in = run.of("dataCenters")
    assert failed == [[]]
    assert len(built_in[0]) == 29
    assert len({dc["countryCode"] for dc in built_in[0]}) == 19
