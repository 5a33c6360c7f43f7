"""Every DNS-leak guard test leaves the machine's own resolver file as it was: the guard and the
tool work only below the test's system root."""

from pathlib import Path

import pytest

from dnsguard_testing import file_identity

HOST_RESOLVER = Path("/etc/resolv.conf")


@pytest.fixture(autouse=True)
def host_resolver_untouched():
    before = file_identity(HOST_RESOLVER)
    yield
    assert file_identity(HOST_RESOLVER) == before
