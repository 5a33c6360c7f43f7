"""Start-up recovery: the saved DNS settings are restored and the kill switch reset before the
first request, exactly as far as the programs present allow."""

import os
import re
import signal
from pathlib import Path

import pytest

from recording_stand_ins import Recorder
from vaxo_testing import WG_PRIVATE_KEY, Daemon, connect_probe, process_alive, process_records, wait_until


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


WG_CONFIG = f"[Interface]\nPrivateKey = {WG_PRIVATE_KEY}\nAddress = 10.7.0.2/32\n"


@pytest.mark.parametrize("ended_by", ["killvaxo of the next run", "recovery of the next start"])
def test_files_of_a_controller_left_running_stay_until_it_has_ended(workspace, ended_by):
    recorder = Recorder(workspace)
    recorder.add("shutwall")
    recorder.add("wg-pilot")
    go = workspace.top / "go"
    os.mkfifo(go)
    # The controller looks at its configuration only after the service has stopped.
    recorder.control("wg-pilot", wait_fifo=str(go), sleep=600)
    pid = None
    try:
        with Daemon(workspace) as first:
            first.wait_listening()
            source = workspace.root / "var/lib/VAXO/config/wg.conf"
            source.write_text(WG_CONFIG)
            source.chmod(0o600)
            with connect_probe(workspace, first) as probe:
                probe.send(f"1,startvaxo wireguard {source} x x")
                probe.wait_reply("1,openvpn::STARTED::status::0")
            first.wait_message("VaxoServer: Starting I/O")
            assert first.stop() == 0
        ((pid, record),) = process_records(workspace, "wg-pilot").items()

        go.write_text("go\n")
        (entry,) = recorder.wait_entries(1, "wg-pilot")
        copy = entry["argv"][6]
        assert entry["files"][copy] == WG_CONFIG
        assert Path(copy).is_relative_to(record)

        recorder.control("wg-pilot")
        with Daemon(workspace) as second:
            second.wait_listening()
            # Still running: its files stay.
            assert process_records(workspace, "wg-pilot") == {pid: record}
            assert Path(copy).read_text() == WG_CONFIG
            os.kill(pid, signal.SIGKILL)
            wait_until(lambda: not process_alive(pid))
            if ended_by == "killvaxo of the next run":
                with connect_probe(workspace, second) as probe:
                    probe.send("2,killvaxo wireguard")
                    probe.wait_reply("2,killvaxo::FINISHED::status::0")
                assert not record.exists()
        if ended_by == "recovery of the next start":
            with Daemon(workspace) as third:
                third.wait_listening()
                assert not record.exists()
                third.wait_message("Removed the records of 1 ended process(es)")
        assert process_records(workspace, "wg-pilot") == {}
    finally:
        if pid is not None and process_alive(pid):
            os.kill(pid, signal.SIGKILL)


def test_records_left_unfinished_by_a_stopped_service_are_removed_at_start(workspace):
    recorder = Recorder(workspace)
    recorder.add("shutwall")
    # A start the earlier service never completed: copies, but no process named.
    left = workspace.root / "run/vaxo-daemon/processes/openvpn/Xy12ab"
    (left / "copies").mkdir(parents=True)
    (left / "copies/vpn.ovpn").write_text("client\n")
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        assert not left.exists()
        assert "Removed the records of 1 ended process(es)" in daemon.messages()
