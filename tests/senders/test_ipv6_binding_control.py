"""The IPv6 binding control: the bindings it reads, the requests it sends, and the saved bindings
that outlive a run; against the pipe double with a scripted binding tool, and against the real
binding tool (and the real service and setup tool) in a namespace of the test's own."""

import os
import signal
import uuid

import pytest

from senders_testing import SendersDriver, Session, client_env
from vaxo_netns import Namespace
from vaxo_testing import BIN_DIR, Daemon, wait_until

A = "{0000000A-0000-0000-0000-00000000000A}"
B = "{0000000B-0000-0000-0000-00000000000B}"
ADAPTER_ID_NAMESPACE = uuid.UUID("fb6eeb70-b3cf-4c07-bc3c-28c784cde85b")
PREFIX = "setup ms_tcpip6 "


def report(bindings):
    """A binding tool report in the tool's form for {id: bound}."""
    text = "Network adapter bindings\r\n\r\nAdapters:\r\n\r\n"
    for number, (adapter, bound) in enumerate(bindings.items()):
        text += (f"{adapter}\r\n\"eth{number}\"\r\n\"linux\\ethernet\"\r\nbindings:\r\n"
                 "   enabled:  ms_tcpip      (Internet Protocol Version 4 (TCP/IPv4))\r\n"
                 f"   {'enabled: ' if bound else 'disabled:'} ms_tcpip6     (Internet Protocol Version 6 (TCP/IPv6))\r\n"
                 "\r\n")
    return text + "cleaning up...finished (0)\r\n"


class ScriptedTool:
    """A binding tool that prints the report the test sets and counts its runs."""

    def __init__(self, workspace):
        self.report_file = workspace.top / "report.txt"
        self.runs_file = workspace.top / "runs.txt"
        self.path = workspace.add_script("tools/nvspbind", f"#!/bin/sh\necho run >> '{self.runs_file}'\n"
                                                          f"cat '{self.report_file}'\n")
        self.set({})

    def set(self, bindings):
        self.report_file.write_text(report(bindings))

    @property
    def runs(self):
        return len(self.runs_file.read_text().splitlines()) if self.runs_file.exists() else 0


@pytest.fixture
def tool(workspace):
    return ScriptedTool(workspace)


@pytest.fixture
def state_file(workspace):
    return workspace.top / "saved-bindings"


@pytest.fixture
def control(session, tool, state_file):
    session.run(f"ipv6 new {state_file}", f"ipv6 tool {tool.path}")
    return session


def entries(pairs):
    return PREFIX + ",".join(f"{adapter}:{state}" for adapter, state in pairs)


# Each step: ("adapters", {id: bound}) sets what the tool reports now; a string is a driver command.
CASES = {
    "no adapter": (
        [("adapters", {}), "ipv6 disable"],
        [PREFIX], 1),
    "switch off and give back": (
        [("adapters", {B: False, A: True}), "ipv6 disable", "ipv6 restore"],
        [entries([(A, "disable"), (B, "disable")]), entries([(A, "enable"), (B, "disable")])], 1),
    "switch on and give back": (
        [("adapters", {A: False, B: False}), "ipv6 enable", "ipv6 restore"],
        [entries([(A, "enable"), (B, "enable")]), entries([(A, "disable"), (B, "disable")])], 1),
    "two switches off read once": (
        [("adapters", {A: True, B: False}), "ipv6 disable", "ipv6 disable"],
        [entries([(A, "disable"), (B, "disable")])] * 2, 1),
    # The second switch must not take the first one's bindings for the user's own.
    "off then on before a restore keeps the first snapshot": (
        [("adapters", {A: True, B: False}), "ipv6 disable", ("adapters", {A: False, B: False}), "ipv6 enable",
         "ipv6 restore"],
        [entries([(A, "disable"), (B, "disable")]), entries([(A, "enable"), (B, "enable")]),
         entries([(A, "enable"), (B, "disable")])], 1),
    # The next connection reads while the restore may still be on its way: an adapter that still
    # shows the connection's binding keeps the saved one; one the user changed is taken as it is.
    "restore still on its way": (
        [("adapters", {A: True, B: False}), "ipv6 disable", "ipv6 restore",
         ("adapters", {A: False, B: True}), "ipv6 disable", "ipv6 restore"],
        [entries([(A, "disable"), (B, "disable")]), entries([(A, "enable"), (B, "disable")]),
         entries([(A, "disable"), (B, "disable")]), entries([(A, "enable"), (B, "enable")])], 2),
    "a new adapter is read as it is": (
        [("adapters", {A: True}), "ipv6 disable", "ipv6 restore", ("adapters", {A: True, B: False}),
         "ipv6 disable", "ipv6 restore"],
        [entries([(A, "disable")]), entries([(A, "enable")]), entries([(A, "disable"), (B, "disable")]),
         entries([(A, "enable"), (B, "disable")])], 2),
    "restore with nothing saved sends an empty list": (
        [("adapters", {A: True}), "ipv6 restore"],
        [PREFIX], 0),
    "the tool's other lines and bad ids are not bindings": (
        [("raw", report({A: True}) + "{0000000C-0000-0000-0000-0000000 ,:xy}\r\n\"x\"\r\n\"y\"\r\nbindings:\r\n"
                  "   enabled:  ms_tcpip6\r\n\r\n"), "ipv6 disable"],
        [entries([(A, "disable")])], 1),
}


@pytest.mark.parametrize("steps,requests,runs", CASES.values(), ids=CASES.keys())
def test_requests(control, tool, steps, requests, runs):
    for step in steps:
        if isinstance(step, tuple) and step[0] == "adapters":
            tool.set(step[1])
        elif isinstance(step, tuple):
            tool.report_file.write_text(step[1])
        else:
            control.run(step)
    assert control.requests() == requests
    assert tool.runs == runs


def test_many_adapters_travel_in_requests_that_fit_the_pipe(control, tool):
    adapters = {"{%08X-0000-0000-0000-%012X}" % (n, n): n % 2 == 0 for n in range(200)}
    tool.set(adapters)
    control.run("ipv6 disable")
    sent = control.requests()
    assert len(sent) == 3
    assert all(r.startswith(PREFIX) and len(r) <= 4000 for r in sent)
    assert ",".join(r[len(PREFIX):] for r in sent) == ",".join(f"{a}:disable" for a in sorted(adapters))


def test_a_tool_that_cannot_start(control, driver):
    control.run("ipv6 tool /nonexistent/nvspbind", "ipv6 disable")
    assert control.requests() == [PREFIX]
    assert any(line.startswith("Can't start nvspbind.exe, path: /nonexistent/nvspbind") for line in driver.logs())


def test_keep_on_exit_gives_nothing_back(control, tool):
    tool.set({A: True})
    control.run("ipv6 disable", "ipv6 keepOnExit", "ipv6 delete")
    assert control.requests() == [entries([(A, "disable")])]


def test_deleting_the_control_gives_the_bindings_back(control, tool, state_file):
    tool.set({A: True})
    control.run("ipv6 disable")
    assert state_file.exists()
    assert (state_file.stat().st_mode & 0o777) == 0o600
    control.run("ipv6 delete")
    assert control.requests() == [entries([(A, "disable")]), entries([(A, "enable")])]
    assert not state_file.exists()


def test_connection_start_switches_by_its_ipv6_choice(control, tool):
    tool.set({A: True})
    control.run("connect ipv6")
    assert control.requests() == [entries([(A, "enable")])]


def test_bindings_survive_a_crash_and_the_next_run_gives_them_back(workspace, double, tool, state_file):
    env = client_env(workspace)
    tool.set({A: True, B: False})
    first = SendersDriver(workspace, env)
    try:
        session = Session(first, double).connect()
        session.run(f"ipv6 new {state_file}", f"ipv6 tool {tool.path}", "ipv6 disable")
        assert session.requests() == [entries([(A, "disable"), (B, "disable")])]
        first.process.send_signal(signal.SIGKILL)
        first.process.wait()
    finally:
        first.close()
    assert state_file.exists()
    tool.set({A: False, B: False})
    before = len(double.texts())

    with SendersDriver(workspace, env) as second:
        # As the application does: the control comes right after the channel, before the service
        # has answered; the channel keeps the request until then.
        second.command("channel")
        second.command(f"ipv6 new {state_file}")
        second.wait_log("Ipv6BindingControl: IPv6 bindings saved by an earlier run are given back")
        double.wait_connections(2)
        received = [t.split(",", 1)[1] for t in double.wait_received(before + 2)[before:]]
        assert received == ["setup init", entries([(A, "enable"), (B, "disable")])]
        # Kept by the channel until it connected, and gone once it went out: left in place, it
        # would hand the same bindings back at every later start, over what the user set since.
        wait_until(lambda: not state_file.exists(), timeout=30)
        session = Session(second, double)
        session.run("ipv6 delete")
        assert not state_file.exists()
        assert second.close() == 0


@pytest.mark.parametrize("content", ["", "garbage\n", "switched maybe\n{x} enable\n"])
def test_a_state_file_that_does_not_read_gives_nothing_back(workspace, session, driver, state_file, content):
    state_file.write_text(content)
    session.run(f"ipv6 new {state_file}")
    assert session.requests() == []


def adapter_id(name):
    return "{" + str(uuid.uuid5(ADAPTER_ID_NAMESPACE, name)).upper() + "}"


@pytest.fixture
def links():
    ns = Namespace("v6")
    try:
        ns.ip("link", "add", "e0", "type", "veth", "peer", "name", "e1")
        ns.run("sysctl", "-qw", "net.ipv6.conf.e0.disable_ipv6=0", "net.ipv6.conf.e1.disable_ipv6=1")
        yield ns
    finally:
        ns.close()


def disabled(ns, name):
    return ns.run("cat", f"/proc/sys/net/ipv6/conf/{name}/disable_ipv6").stdout.strip()


def test_reads_the_real_binding_tool(workspace, links):
    workspace.add_program(BIN_DIR / "openvpn/x64/bin/nvspbind", "openvpn/x64/bin/nvspbind")
    with SendersDriver(workspace, client_env(workspace), prefix=links.exec_args()) as driver:
        driver.command("ipv6 new " + str(workspace.top / "state"))
        driver.command("ipv6 read")
        _, _, text = driver.wait("bindings")
        expected = sorted([(adapter_id("e0"), "enable"), (adapter_id("e1"), "disable")])
        # Loopback is no adapter of the tool's.
        assert text == ",".join(f"{a}:{s}" for a, s in expected)
        driver.command("ipv6 keepOnExit")
        assert driver.close() == 0


def test_switches_real_links_through_the_service(links):
    from senders_testing import staged_workspace
    workspace = staged_workspace(programs=("vaxo-daemon", "vaxo-controller"))
    try:
        workspace.add_program(BIN_DIR / "openvpn/x64/bin/nvspbind", "openvpn/x64/bin/nvspbind")
        with Daemon(workspace, prefix=links.exec_args()) as daemon:
            daemon.wait_listening()
            with SendersDriver(workspace, client_env(workspace), prefix=links.exec_args()) as driver:
                driver.command("channel")
                driver.wait("signal", "connected")
                driver.command("ipv6 new " + str(workspace.top / "state"))
                # Request 1 is the channel's own "setup init".
                driver.command("ipv6 disable")
                daemon.wait_message("CommandThread: New reply: '2,setup::FINISHED::status::0'", timeout=20)
                assert (disabled(links, "e0"), disabled(links, "e1")) == ("1", "1")
                driver.command("ipv6 restore")
                daemon.wait_message("CommandThread: New reply: '3,setup::FINISHED::status::0'", timeout=20)
                assert (disabled(links, "e0"), disabled(links, "e1")) == ("0", "1")
                assert not (workspace.top / "state").exists()
                assert driver.close() == 0
            daemon.stop()
    finally:
        workspace.cleanup()
