"""The server list from the lab's web API double: the records the client keeps, broken entries,
failures that keep the list held, and the built-in list."""

import copy
import json
import os
import subprocess
from pathlib import Path

import pytest

from conftest import PROBE

# How far apart the double's stamps of two requests may be from their sending.
SLACK = 0.1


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
    # Nothing was held: the built-in list is.
    assert len(run.one("dataCenters")[0]) == 29
    # Not read: the reachable flag stays as it was (unset).
    assert run.one("isServiceReachable") == [False]
    assert run.logged("NetworkApi: Finished https://api.vaxo.test/v2/api/client/entry, error code: 204")


def test_the_built_in_list_stands_in_when_the_service_fails(lab, client):
    lab.scenario({"entry": {"status": 503}})
    run = client.probe("servers", "then", "default-servers")
    assert run.of("requestAllDataCenterServersFinished") == [[False, 403], [True, 0]]
    failed, built_in = run.of("dataCenters")
    # Nothing was held: the built-in list is held from the failure on.
    assert failed == built_in
    assert len(built_in[0]) == 29
    assert len({dc["countryCode"] for dc in built_in[0]}) == 19


def unusable_lists(lab):
    text = json.dumps(served_list(lab))
    as_object = served_list(lab)
    as_object["datacenters"] = {str(i): dc for i, dc in enumerate(as_object["datacenters"])}
    return {
        "truncated": ({"raw": text[:len(text) // 2]}, [False, 0], "the body is not JSON"),
        "byte-order-mark": ({"raw": "\ufeff" + text}, [False, 0], "the body is not JSON"),
        "success-as-text": ({"raw": text.replace('"success": true', '"success": "true"', 1)}, [False, 0],
                            '"success" is not true'),
        "data-centres-as-object": ({"json": as_object}, [False, 0], '"datacenters" is not a list'),
        "empty-list": ({"json": {"success": True, "datacenters": []}}, [False, 0],
                       "no data centre has a usable server"),
        "cut-off": ({"raw": text, "cut": 100}, [False, 2], "error 2"),
        "server-error": ({"status": 503, "raw": "down"}, [False, 403], "error 403"),
        # Far larger than any list: cancelled before it fills the memory.
        "huge": ({"json": served_list(lab), "pad": 9 * 1024 * 1024}, [False, 5], "error 5"),
    }


@pytest.mark.parametrize("case", ["truncated", "byte-order-mark", "success-as-text", "data-centres-as-object",
                                  "empty-list", "cut-off", "server-error", "huge"])
def test_a_list_that_cannot_be_used_at_the_first_start_leaves_the_built_in_one_and_says_why(lab, client, case):
    reply, result, reason = unusable_lists(lab)[case]
    lab.scenario({"entry": reply})
    run = client.probe("servers", "then", "default-servers")
    assert run.of("requestAllDataCenterServersFinished")[0] == result
    held, built_in = run.of("dataCenters")
    assert held == built_in and len(held[0]) == 29
    assert run.logged("NetworkApi: Server list not used") == [
        f"NetworkApi: Server list not used ({reason}), asked again in 10 s"]
    assert run.logged("NetworkApi: The built-in server list is used meanwhile")


@pytest.mark.parametrize("case", ["truncated", "byte-order-mark", "success-as-text", "data-centres-as-object",
                                  "empty-list", "huge"])
def test_a_list_that_cannot_be_used_later_keeps_the_one_held(lab, client, case):
    reply, result, _ = unusable_lists(lab)[case]
    lab.scenario({"entry": [{"default": True}, reply]})
    run = client.probe("servers", "then", "servers")
    assert run.of("requestAllDataCenterServersFinished") == [[True, 0], result]
    first, second = run.of("dataCenters")
    assert second == first == [expected_records(served_list(lab))]
    assert not run.logged("NetworkApi: The built-in server list")


def test_a_list_that_cannot_be_used_is_asked_for_again_ever_later_until_one_can(lab, client):
    """The retries double their wait, and a sign-in's own request for the list waits for the
    retry while the service fails it (each sign-in asks for the list)."""
    broken = {"raw": "{\"success\": tr"}
    lab.scenario({"entry": [broken, broken, broken, {"default": True}]})
    mark = lab.mark()
    run = client.probe("servers", "then", "servers", "then", "servers", "then", "servers",
                       options=("--list-retry-ms", "400"))
    assert run.of("requestAllDataCenterServersFinished") == [[False, 0], [False, 0], [False, 0], [True, 0]]
    assert run.of("dataCenters")[-1] == [expected_records(served_list(lab))]
    times = [r["time"] for r in lab.requests(mark, route="entry")]
    assert len(times) == 4
    gaps = [b - a for a, b in zip(times, times[1:])]
    # The double stamps each request when its thread gets to it: a few ms either way.
    assert gaps[0] >= 0.4 - SLACK and gaps[1] >= 0.8 - SLACK and gaps[2] >= 1.6 - SLACK, gaps
    assert [line.rsplit(" ", 2)[-2] for line in run.logged("NetworkApi: Server list not used")] == ["0.4", "0.8", "1.6"]


def probe_peak_memory(client, *command):
    """Runs the probe as the client's probe() does and returns (its stdout, its peak resident
    set in MiB), from the kernel's account of that one process."""
    args = [str(PROBE), "--user", client.user, "--password-file", str(client.top / "password"), *command]
    with open(client.top / "out", "w") as out, open(client.top / "err", "w") as err:
        process = subprocess.Popen(client.lab.in_client(*args), stdout=out, stderr=err, env=client.env())
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    assert process.returncode == 0, (client.top / "err").read_text()[-3000:]
    return (client.top / "out").read_text(), usage.ru_maxrss / 1024


def test_a_huge_list_is_cancelled_before_it_fills_the_memory(lab, client):
    # The same probe reading the lab's list sets the floor.
    lab.scenario({})
    _, floor = probe_peak_memory(client, "servers")
    lab.scenario({"entry": {"json": served_list(lab), "pad": 60 * 1024 * 1024}})
    out, peak = probe_peak_memory(client, "servers")
    assert "requestAllDataCenterServersFinished(false, 5)" in out
    # The cap (8 MiB) and what the toolkit buffers around it; a 60 MiB body read whole costs
    # several times its size.
    assert peak < floor + 40, (floor, peak)
