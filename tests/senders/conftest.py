"""Fixtures of the senders tests: a workspace with the driver, the pipe double on the service's
socket, and a session of the driver connected to it."""

import pytest

from senders_testing import PipeDouble, SendersDriver, Session, client_env, staged_workspace


@pytest.fixture
def workspace():
    ws = staged_workspace()
    yield ws
    ws.cleanup()


@pytest.fixture
def double(workspace):
    d = PipeDouble(workspace.socket)
    yield d
    d.close()


@pytest.fixture
def driver(workspace):
    with SendersDriver(workspace, client_env(workspace)) as d:
        yield d
        assert d.close() == 0


@pytest.fixture
def session(driver, double):
    return Session(driver, double).connect()
