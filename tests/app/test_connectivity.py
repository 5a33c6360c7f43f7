"""The connectivity probe and the client's connectivity check in the lab: names resolve through
the lab's resolvers, the web site answers over HTTPS."""

import re
from pathlib import Path

import pytest

NO_RESOLVER = "nameserver 127.0.0.1\n"


def queried(lab, name):
    # The resolver logs names in lower case.
    return name.lower() in Path(lab["LAB_DNS_LOG_OUTER"]).read_text().lower()


@pytest.mark.parametrize("mode", ["0", "1", "2", "7"])
def test_the_probe_answers_online_in_every_mode_twice(lab, client, mode):
    run = client.probe("host-online", mode, "then", "host-online", mode)
    assert run.of("isOnline") == [[True], [True]]


@pytest.mark.parametrize("mode", ["1", "2"])
def test_without_name_resolution_the_lookups_answer_offline(lab, client, mode):
    # Mode 1 looks up an address literal, which needs no resolver at all.
    run = client.probe("host-online", mode, resolv_conf=NO_RESOLVER)
    assert run.one("isOnline") == [mode == "1"]


def test_the_random_name_is_logged_looked_up_and_answered(lab, client):
    run = client.probe("host-online", "2", "then", "host-check")
    names = [line.split()[-1] for line in run.logged("Host: isOnlineLookupVaxoLeakTest: About to lookup")]
    names += [line.split()[-1] for line in run.logged("Host: Check Internet connection via")]
    assert len(names) == 2 and names[0] != names[1]
    for name in names:
        assert re.fullmatch(r"[a-oq-zA-Z0-9]{15}\.leak\.vaxo\.test", name), name
        assert queried(lab, name)
    # Every answer of the probe object is signalled, the blocking check's included.
    assert run.of("lookedUp") == [[True], [True]]
    assert run.logged("Host: Found address: 203.0.113.10")


def test_a_failed_lookup_is_logged_and_answered_false(lab, client):
    run = client.probe("host-check", "nothing.vaxo.test")
    assert run.one("lookedUp") == [False]
    assert run.logged("Host: Lookup failed:")


def test_the_check_asks_the_status_host_until_the_service_has_answered(lab, client):
    before = client.probe("connectivity", options=("--check-delay-ms", "0"))
    assert before.one("requestCheckInternetConnectionFinished") == [True, False]
    assert before.logged("Host: Check Internet connection via status.vaxo.test")
    after = client.probe("servers", "then", "connectivity", options=("--check-delay-ms", "0"))
    assert after.one("requestCheckInternetConnectionFinished") == [True, False]
    [line] = after.logged("Host: Check Internet connection via")
    assert line.endswith(".leak.vaxo.test")
    offline = client.probe("connectivity", options=("--check-delay-ms", "0"), resolv_conf=NO_RESOLVER)
    assert offline.one("requestCheckInternetConnectionFinished") == [False, False]
