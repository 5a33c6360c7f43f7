"""Certificate checks stay on: without the lab's certificate authority in the client's settings
no call reaches the web API double; with an authority of the deployment's own the system's
authorities are still trusted."""

import subprocess
from pathlib import Path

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


def authority(folder, name):
    """A certificate authority of the test's own: its PEM text."""
    key, certificate = folder / f"{name}.key", folder / f"{name}.crt"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", str(key), "-out", str(certificate), "-days", "1", "-subj", f"/CN={name}",
                    "-addext", "basicConstraints=critical,CA:TRUE"], check=True, capture_output=True, timeout=30)
    return certificate.read_text()


def system_store(folder, *pems):
    """A folder of authorities in the layout the system's store has (OpenSSL's hashed names)."""
    folder.mkdir()
    for index, pem in enumerate(pems):
        (folder / f"authority-{index}.pem").write_text(pem)
    subprocess.run(["openssl", "rehash", str(folder)], check=True, capture_output=True, timeout=30)
    return folder


@pytest.mark.parametrize("lab_authority_in_the_store,handshake", [(True, 0), (False, 6)])
def test_the_systems_authorities_stay_trusted_beside_the_deployments(lab, tmp_path, lab_authority_in_the_store,
                                                                     handshake):
    """The deployment names an authority of its own; the double's authority is one of the
    system's (or not): the system's store is still asked."""
    other = authority(tmp_path, "Unrelated Test CA")
    stored = Path(lab["LAB_WEB_CA"]).read_text() if lab_authority_in_the_store else authority(tmp_path, "Stored Test CA")
    side = Client(lab, trust_lab_ca=False, authority=other)
    try:
        run = side.probe("login", system_authorities=system_store(tmp_path / "certs", stored))
    finally:
        side.close()
    assert run.one("requestUserCredentialsFinished") == [handshake == 0, handshake]
