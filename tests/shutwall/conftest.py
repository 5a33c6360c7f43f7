import pytest


@pytest.fixture()
def clean(lab):
    """Every test starts and ends without the kill switch (each module provides its `lab`)."""
    lab.shutwall()
    yield lab
    lab.shutwall()
