"""Certificate checks stay on: without the lab's certificate authority in the client's settings
no call reaches the web API double."""

import pytest

from conftest import Client


@pytest.fixture
def untrusting(lab):
    side = Client(lab, trust_lab_ca=False)
    yield side
    side.close()


def test_without_the_lab_authority_nothing_reaches_the_double(lab, untrusting):
    mark = lab.mark()
    run = untrusting.probe("login", "then", "servers", "then", "key-add", "VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo=",
                           "then", "ipv4", "then", "vote", "good", "x", "then", "host-online", "0",
                           options=("--retry-delay-ms", "1"))
    handshake_failed = 6
    assert run.one("requestUserCredentialsFinished") == [False, handshake_failed]
    assert run.one("requestAllDataCenterServersFinished") == [False, handshake_failed]
    assert run.one("requestWireguardKeyAddFinished") == [False, handshake_failed, 0, "", ""]
    assert run.one("requestIpv4AddressFinished") == [False, "", handshake_failed]
    assert run.one("requestConnectionFeedbackFinished") == [False, handshake_failed]
    assert run.one("isOnline") == [False]
    assert lab.requests(mark) == []


def test_with_it_the_same_calls_go_through(lab, client):
    run = client.probe("login", "then", "host-online", "0")
    assert run.one("requestUserCredentialsFinished") == [True, 0]
    assert run.one("isOnline") == [True]
