"""Fixtures of the desktop program's tests: the lab (once per file) and a GUI session per test."""

import pytest

from gui_session import GuiSession, LabNetwork


@pytest.fixture(scope="module")
def lab():
    network = LabNetwork("g")
    yield network
    network.close()


@pytest.fixture
def session_in_lab(lab):
    lab.scenario({})
    with GuiSession(lab=lab) as session:
        yield session


@pytest.fixture
def session():
    """No lab and no service: the program runs in this namespace and finds no service."""
    with GuiSession() as session:
        yield session
