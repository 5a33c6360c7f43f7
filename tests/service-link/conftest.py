"""Fixtures of the service-link program tests: a workspace with the service and the driver side
by side, the pipe double on its socket, and the driver."""

import pytest

from link_testing import Driver, PipeDouble, staged_workspace


@pytest.fixture
def workspace():
    ws = staged_workspace(with_daemon=True)
    yield ws
    ws.cleanup()


@pytest.fixture
def double(workspace):
    d = PipeDouble(workspace.socket)
    yield d
    d.close()


@pytest.fixture
def driver(workspace):
    with Driver(workspace) as d:
        yield d
        assert d.close() == 0
