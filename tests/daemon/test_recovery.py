"""Start-up recovery: the saved DNS settings are restored and the kill switch reset before the
first request, exactly as far as the programs present allow."""

import os
import re

import pytest

from recording_stand_ins import Recorder
from vaxo_testing import Daemon


def save_dns_file(workspace):
    saved = workspace.root / "var/lib/dnskeeper/VAXO-DNS.ini"
    saved.parent.mkdir(parents=True)
    saved.write_text("[dns]\n")


def start_line(workspace, program):
    return re.compile(rf"^ChildProcess: Start command with arg\[0\]: '{re.escape(str(workspace.program / program))}', "
                      r"pid: \d+$")


def wait_in_order(daemon, expected):
    at = 0
    for text in expected:
        at = daemon.wait_message(text, start=at) + 1
    return at


def recovery_messages(daemon):
    """The log between the banner's path line and the pipe server's start."""
    messages = daemon.messages()
    first = next(i for i, m in enumerate(messages) if m.startswith("App started from path"))
    last = next(i for i, m in enumerate(messages) if m == "VaxoServer: Run session")
    # The command thread's start-up thread may log in between.
    return [m for m in messages[first + 1:last] if m != "CommandThread: Run"]


def test_saved_dns_with_tool_restores_dns_then_resets_the_kill_switch(workspace):
    recorder = Recorder(workspace)
    recorder.add("dnskeeper")
    recorder.add("shutwall")
    save_dns_file(workspace)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        steps = recovery_messages(daemon)
        assert len(steps) == 5, steps
        assert steps[0] == "Found DNS config"
        assert start_line(workspace, "dnskeeper").match(steps[1])
        assert steps[2] == "DNS service app started"
        assert start_line(workspace, "shutwall").match(steps[3])
        assert steps[4] == "Shutwall reset started"
        entries = {e["name"]: e for e in recorder.wait_entries(2)}
        assert entries["dnskeeper"]["argv"] == ["restoredns", "file"]
        assert entries["shutwall"]["argv"] == []
        # Detached: nobody in the service waits for them, and no reply is ever due.
        assert entries["dnskeeper"]["ppid"] != daemon.process.pid
        assert entries["shutwall"]["ppid"] != daemon.process.pid


def test_saved_dns_without_tool_starts_nothing(workspace):
    recorder = Recorder(workspace)
    recorder.add("shutwall")
    save_dns_file(workspace)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        assert recovery_messages(daemon) == ["Found DNS config",
                                             f"Path '{workspace.program}/dnskeeper' does not exist"]
        # SIGINT is handled only once the I/O loop is set up.
        daemon.wait_message("VaxoServer: Starting I/O")
        assert daemon.stop() == 0
    assert recorder.entries() == []


def test_no_saved_dns_only_resets_the_kill_switch(workspace):
    recorder = Recorder(workspace)
    recorder.add("dnskeeper")
    recorder.add("shutwall")
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        steps = recovery_messages(daemon)
        assert steps[0] == "DNS restore skipped"
        assert start_line(workspace, "shutwall").match(steps[1])
        assert steps[2:] == ["Shutwall reset started"]
        (entry,) = recorder.wait_entries(1)
        assert entry["name"] == "shutwall" and entry["argv"] == []


def test_missing_kill_switch_tool_does_not_stop_the_service(workspace):
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        assert recovery_messages(daemon) == ["DNS restore skipped", f"Cannot start '{workspace.program}/shutwall'"]
        # SIGINT is handled only once the I/O loop is set up.
        daemon.wait_message("VaxoServer: Starting I/O")
        assert daemon.stop() == 0


def test_tunnel_config_folder_is_made_safe_at_start(workspace):
    folder = workspace.root / "var/lib/VAXO/config"
    folder.mkdir(parents=True)
    folder.chmod(0o777)
    os.chown(folder, 65534, 65534)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        info = os.stat(folder)
        assert (info.st_uid, info.st_gid, info.st_mode & 0o7777) == (0, 0, 0o1733)
