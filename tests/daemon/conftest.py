"""Fixtures shared by the service's program tests; a module overrides the ones it needs
otherwise (for example a plain console service, or a workspace with more programs)."""

import pytest

from recording_stand_ins import Recorder, serving_daemon
from vaxo_testing import Workspace, connect_probe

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
