"""The firewall facts the service publishes for the program run by the user (who may not read the
packet filter): listed at the GUI's `setup init` and again only when the ruleset changed, after a
kill-switch request or someone else's change, and never between a `startvaxo` request and its
program's start. The service runs with the real shutwall in a network namespace of its own."""

import os
import re
import subprocess

import pytest

from conftest import client_config
from recording_stand_ins import Recorder
from vaxo_netns import Namespace
from vaxo_testing import BIN_DIR, Daemon, Workspace, connect_probe

NFT = "/usr/sbin/nft"
PUBLISHED = re.compile(r"^CommandThread: Firewall facts published")
# A firewall of someone else's: an input chain that drops by policy.
GUARD = "add table inet guard\nadd chain inet guard input { type filter hook input priority 0; policy drop; }\n"


@pytest.fixture
def namespace():
    with Namespace("facts") as ns:
        ns.add_tuntap("vpn0", "tun", "100.64.0.2/24")
        yield ns


@pytest.fixture
def workspace():
    ws = Workspace()
    ws.add_program(BIN_DIR / "shutwall")
    yield ws
    ws.cleanup()


@pytest.fixture
def recorder(workspace):
    rec = Recorder(workspace)
    rec.add("vaxo-controller")
    rec.add("openvpn/x64/bin/openvpn")
    rec.control("openvpn", sleep=30)
    return rec


@pytest.fixture
def daemon(workspace, recorder, namespace):
    with Daemon(workspace, prefix=namespace.exec_args()) as d:
        d.wait_listening()
        yield d
        d.stop()


def nft(namespace, script):
    subprocess.run(namespace.exec_args(NFT, "-f", "-"), input=script, text=True, check=True, timeout=10)


def facts(workspace):
    return (workspace.root / "run/vaxo-firewall-facts").read_text()


def publications(daemon, start=0):
    return [m for m in daemon.messages()[start:] if PUBLISHED.match(m)]


def request(daemon, probe, line, reply):
    """Sends `line` and waits until the service has sent `reply` (its log has caught up)."""
    start = len(daemon.output.snapshot())
    probe.send(line)
    probe.wait_reply(reply, timeout=30)
    daemon.wait_message(f"SessionIPC[1]: Reply '{reply}' done", timeout=30, start=start)


def test_facts_follow_the_ruleset_and_are_listed_only_when_it_changed(workspace, daemon, namespace):
    with connect_probe(workspace, daemon) as probe:
        request(daemon, probe, "1,setup init", "1,setup::FINISHED::status::0")
        assert "filtering false\n" in facts(workspace)
        listed = os.stat(workspace.root / "run/vaxo-firewall-facts")

        # Nothing changed the packet filter: the facts are neither listed nor written again.
        mark = len(daemon.messages())
        request(daemon, probe, "2,route add 10.1.1.1 4", "2,route::FINISHED::status::0")
        again = os.stat(workspace.root / "run/vaxo-firewall-facts")
        assert (again.st_ino, again.st_mtime_ns) == (listed.st_ino, listed.st_mtime_ns)
        assert publications(daemon, mark) == []
        assert len(publications(daemon)) == 1

        # Someone else's firewall: current by the next request's first reply.
        nft(namespace, GUARD)
        request(daemon, probe, "3,route add 10.1.1.1 4", "3,route::STARTED::status::0")
        assert "filtering true\n" in facts(workspace)

        # The kill switch's own table never counts, and the facts stay current across its
        # requests: a change made just before one shows once it has finished.
        nft(namespace, "delete table inet guard\n")
        for number, words in ((4, "enable shutwall 192.0.2.7 0.0.0.0 -1"), (5, "disable shutwall 0.0.0.0 0.0.0.0 -1")):
            name = "firewall-all-" + "-".join(words.split()[:2])
            request(daemon, probe, f"{number},firewall all {words}", f"{number},{name}::FINISHED::status::0")
            assert "filtering false\n" in facts(workspace)
        assert subprocess.run(namespace.exec_args(NFT, "list", "table", "inet", "vaxo_shutwall"),
                              capture_output=True).returncode != 0, "the kill switch was not lifted"


def test_a_changed_ruleset_is_listed_after_the_tunnel_program_has_started(workspace, daemon, namespace, recorder,
                                                                          ca_pem):
    config_folder = workspace.root / "var/lib/VAXO/config"
    config = config_folder / "vpn.ovpn"
    config.write_text(client_config(ca_pem))
    password = config_folder / "management.pw"
    password.write_text("management-secret\n")
    for path in (config, password):
        path.chmod(0o600)
    log = workspace.top / "openvpn.log"
    with connect_probe(workspace, daemon) as probe:
        request(daemon, probe, "1,setup init", "1,setup::FINISHED::status::0")
        nft(namespace, GUARD)
        mark = len(daemon.messages())
        request(daemon, probe, f"2,startvaxo openvpn \"{config}\" \"{password}\" \"{log}\"",
                "2,openvpn::STARTED::status::0")
        assert recorder.wait_entries(1, "openvpn")

        messages = daemon.messages()[mark:]
        taken = next(i for i, m in enumerate(messages) if m.startswith("CommandThread: New command: '2,startvaxo "))
        started = next(i for i, m in enumerate(messages)
                       if m.startswith(f"ChildProcess: Start command with arg[0]: '{workspace.program}/openvpn/"))
        replied = messages.index("CommandThread: New reply: '2,openvpn::STARTED::status::0'")
        listed = [i for i, m in enumerate(messages) if PUBLISHED.match(m)]
        assert len(listed) == 1 and taken < started < listed[0] < replied, messages
        assert "filtering true\n" in facts(workspace)
