"""Fixtures shared by the service's program tests; a module overrides the ones it needs
otherwise (for example a plain console service, or a workspace with more programs)."""

import subprocess

import pytest

from recording_stand_ins import Recorder, serving_daemon
from vaxo_testing import Workspace, bound, connect_probe

# Programs the service starts, replaced by stand-ins that record their arguments.
STAND_INS = ["shutwall", "vaxo-controller", "dnskeeper", "wg-pilot", "logoff.sh", "taskkill"]


@pytest.fixture
def workspace():
    ws = Workspace()
    yield ws
    ws.cleanup()


@pytest.fixture
def recorder(workspace):
    rec = Recorder(workspace)
    for name in STAND_INS:
        rec.add(name)
    return rec


@pytest.fixture
def daemon(workspace, recorder):
    with serving_daemon(workspace, recorder) as d:
        yield d


@pytest.fixture
def probe(workspace, daemon):
    with connect_probe(workspace, daemon) as p:
        yield p


def make_test_ca(folder):
    """A fresh certificate authority in `folder` (ca.key, ca.crt); returns the certificate's path."""
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", str(folder / "ca.key"), "-out", str(folder / "ca.crt"), "-days", "2",
                    "-subj", "/CN=vaxo-test-ca", "-addext", "basicConstraints=critical,CA:TRUE"],
                   check=True, capture_output=True, timeout=bound(30))
    return folder / "ca.crt"


@pytest.fixture(scope="module")
def ca_pem(tmp_path_factory):
    return make_test_ca(tmp_path_factory.mktemp("ca")).read_text()


# A static key of the version 1 form; the tests' servers never see it.
STATIC_KEY = ("-----BEGIN OpenVPN Static key V1-----\n" + "0123456789abcdef0123456789abcdef\n" * 16
              + "-----END OpenVPN Static key V1-----\n")


def client_config(ca_pem, extra=""):
    return ("client\ndev tun\nproto udp\nremote 192.0.2.1 1194\nnobind\nauth-user-pass\n"
            "remote-cert-tls server\ndhcp-renew\nblock-outside-dns\n" + extra + "<ca>\n" + ca_pem + "</ca>\n"
            "<tls-auth>\n" + STATIC_KEY + "</tls-auth>\n")
