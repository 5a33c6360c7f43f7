"""The firewall detection as the kill-switch controller consults it when a connection starts: the
controller's own WindowsFirewall reads the packet filter of the namespace the driver runs in, and
its findings reach the log."""

import subprocess

import pytest

from host_filters import FIREWALLD_LIKE
from senders_testing import SendersDriver, Session, client_env
from vaxo_netns import Namespace

STARTED = ["state prepare", "server 10.1.2.3", "state started"]
VERDICT = "FireWallController: Windows firewall enabled and managed by system: "
MANAGED_BY = "FireWallController: Windows firewall managed by: "

DROP_POLICY = """
table inet host {
  chain input { type filter hook input priority filter; policy drop; iif "lo" accept; }
}
"""
UFW = """
table ip filter {
  chain INPUT { type filter hook input priority filter; policy drop; jump ufw-before-input; }
  chain ufw-before-input { iif "lo" accept; }
}
"""
KILL_SWITCH_ONLY = """
table inet vaxo_shutwall {
  chain input { type filter hook input priority filter; policy accept; iif "lo" accept; drop; }
}
"""


@pytest.fixture
def namespace():
    with Namespace("fwdetect") as ns:
        yield ns


@pytest.fixture
def driver(workspace, namespace):
    with SendersDriver(workspace, client_env(workspace), prefix=namespace.exec_args()) as d:
        yield d
        assert d.close() == 0


def load(namespace, ruleset):
    subprocess.run(namespace.exec_args("/usr/sbin/nft", "-f", "-"), input=ruleset, text=True, check=True,
                   capture_output=True, timeout=10)


CASES = {
    "nothing filters": ("", ["false"], [], []),
    "the kill switch's own table is not a firewall": (KILL_SWITCH_ONLY, ["false"], [], []),
    "a drop-policy input chain of the system's own": (DROP_POLICY, ["true"], [], []),
    "a firewalld table": (FIREWALLD_LIKE, ["false"], ["(firewalld)"], [
        "SecurityProvider: firewalld, state: On, path: /usr/sbin/firewalld, enabled: true",
        "WindowsFirewall: registered product: firewalld",
        "WindowsFirewall: WMI: firewalld, product state: 397312, enabled: true",
        "WindowsFirewall: Firewall product: firewalld in enabled state"]),
    "firewalld and ufw": (FIREWALLD_LIKE + UFW, ["false"], ["(firewalld, ufw)"], []),
    "firewalld's table beside a drop policy of the system's own, not filtering itself": (
        "table inet firewalld {\n  chain filter_INPUT { type filter hook input priority filter; policy accept; }\n}\n"
        + DROP_POLICY, ["true"], [], [
            "SecurityProvider: firewalld, state: Off, path: /usr/sbin/firewalld, enabled: false",
            "WindowsFirewall: WMI: firewalld, product state: 393216, enabled: false"]),
}


@pytest.mark.parametrize("ruleset,verdicts,managers,details", CASES.values(), ids=CASES.keys())
def test_log_lines_when_a_connection_starts(session, driver, namespace, ruleset, verdicts, managers, details):
    if ruleset:
        load(namespace, ruleset)
    session.run("firewall on")
    assert "WindowsFirewall: Use security providers method: true" in driver.logs()
    assert "FireWallController: Cannot initialize WindowsFirewall object!" not in driver.logs()
    mark = driver.mark()
    session.run(*STARTED)
    logs = driver.logs(mark)
    assert [line[len(VERDICT):] for line in logs if line.startswith(VERDICT)] == verdicts
    assert [line[len(MANAGED_BY):] for line in logs if line.startswith(MANAGED_BY)] == managers
    for line in details:
        assert line in logs, line
    if not any(verdict == "true" for verdict in verdicts) and not managers:
        # The firewall is off: no product is listed.
        assert not any(line.startswith(("SecurityProvider: ", "WindowsFirewall: registered", "WindowsFirewall: WMI"))
                       for line in logs), logs
    assert "WindowsFirewall: Cannot get windows firewall state!" not in logs
    assert "WindowsFirewall: Registered products count is not equal security product count" not in logs


def test_nothing_is_asked_with_the_kill_switch_off(session, driver, namespace):
    load(namespace, FIREWALLD_LIKE)
    session.run("firewall off", *STARTED)
    assert not any(line.startswith(("FireWallController: Windows firewall", "WindowsFirewall: W", "SecurityProvider"))
                   for line in driver.logs())
