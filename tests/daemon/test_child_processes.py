"""Child processes of requests: reply order, exit codes, signals, no zombies, no leaked
descriptors."""

import os
import signal
import socket
import time

import pytest

from recording_stand_ins import serving_daemon
from vaxo_testing import bound, connect_probe


def children_of(pid):
    """(pid, state) of every process whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append((int(entry), fields[0]))
    return found


def test_program_ending_at_once_gets_started_then_finished(workspace, recorder, daemon, probe):
    start = len(daemon.output.snapshot())
    probe.send("1,setup init")
    probe.wait_reply("1,setup::FINISHED::status::0")
    assert probe.replies() == ["1,setup::STARTED::status::0", "1,setup::FINISHED::status::0"]
    # The service's console output may trail the pipe.
    daemon.wait_message("CommandThread: New reply: '1,setup::FINISHED::status::0'", start=start)
    messages = daemon.messages()[start:]
    sent = [m for m in messages if m.startswith("CommandThread: New reply:")]
    assert sent == ["CommandThread: New reply: '1,setup::STARTED::status::0'",
                    "CommandThread: New reply: '1,setup::FINISHED::status::0'"]
    # The handler's scans around the start, with the list still empty.
    assert "ChildProcess: No running processes" in messages
    assert any(m.startswith(f"ChildProcess: Start command with arg[0]: '{workspace.program}/vaxo-controller', pid: ")
               for m in messages)
    assert "Setup: Start command with args: " \
        f"'{workspace.program}/vaxo-controller','init'" in messages


@pytest.mark.parametrize("code", [1, 255])
def test_exit_code_is_the_finished_status(recorder, probe, code):
    recorder.control("vaxo-controller", exit=code)
    probe.send("1,setup init")
    probe.wait_reply(f"1,setup::FINISHED::status::{code}")


def test_program_killed_by_a_signal_reports_128_plus_the_signal(recorder, probe):
    recorder.control("vaxo-controller", sleep=30)
    probe.send("1,setup init")
    probe.wait_reply("1,setup::STARTED::status::0")
    (entry,) = recorder.wait_entries(1)
    os.kill(entry["pid"], signal.SIGKILL)
    probe.wait_reply("1,setup::FINISHED::status::137")
    recorder.clear()
    probe.send("2,setup init")
    (entry,) = recorder.wait_entries(1)
    os.kill(entry["pid"], signal.SIGTERM)
    probe.wait_reply("2,setup::FINISHED::status::143")


def test_two_programs_ending_together_each_get_both_replies_in_order(recorder, probe):
    probe.send("1,route add 10.1.1.1 4")
    probe.send("2,setup init")
    probe.wait_reply("2,setup::FINISHED::status::0")
    probe.wait_reply("1,route::FINISHED::status::0")
    replies = probe.replies()
    for name in ("1,route", "2,setup"):
        mine = [r for r in replies if r.startswith(name)]
        assert mine == [f"{name}::STARTED::status::0", f"{name}::FINISHED::status::0"]


def test_many_starts_leave_no_zombie_and_no_open_descriptor(workspace, recorder, daemon, probe):
    count = 40
    # In two waves: the service runs at most 32 programs at once.
    for wave in (range(1, count // 2 + 1), range(count // 2 + 1, count + 1)):
        for number in wave:
            probe.send(f"{number},setup init")
        probe.output.wait_for(lambda _: sum("::FINISHED::" in r for r in probe.replies()) == wave[-1], timeout=30)
    assert [s for _, s in children_of(daemon.process.pid)] == []
    # Every program sees only its standard descriptors: no socket, log or pipe of the service.
    for entry in recorder.entries():
        assert sorted(entry["fds"]) == ["0", "1", "2"], entry["fds"]


def test_programs_start_with_a_clean_signal_state_whatever_the_service_inherited(workspace, recorder):
    """A service started with SIGHUP ignored and SIGUSR1 blocked (as a shell's nohup or a careless
    parent leaves them) must not pass either on: its programs start with every signal at its
    default and none blocked."""
    careless = ["/usr/bin/python3", "-c", "import os, signal, sys; signal.signal(signal.SIGHUP, signal.SIG_IGN); "
                "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1}); os.execv(sys.argv[1], sys.argv[1:])"]
    with serving_daemon(workspace, recorder, prefix=careless) as daemon:
        status = dict(line.split(":", 1) for line in open(f"/proc/{daemon.process.pid}/status").read().splitlines())
        assert int(status["SigIgn"], 16) & bit(signal.SIGHUP), "the service did not inherit the ignored SIGHUP"
        with connect_probe(workspace, daemon) as probe:
            probe.send("1,setup init")
            probe.wait_reply("1,setup::FINISHED::status::0")
    (entry,) = recorder.entries("vaxo-controller")
    assert entry["signals"]["ignored"] & (bit(signal.SIGHUP) | bit(signal.SIGUSR1) | bit(signal.SIGUSR2)) == 0
    assert entry["signals"]["blocked"] == 0


def bit(sig):
    return 1 << (int(sig) - 1)


def test_program_that_cannot_run_gets_no_reply(workspace, recorder, daemon, probe):
    program = workspace.program / "vaxo-controller"
    script = program.read_text()
    program.chmod(0o644)
    start = len(daemon.output.snapshot())
    probe.send("1,setup init")
    daemon.wait_message("Setup: Start command with args: '','init'", start=start)
    # A data file with an execute bit is no program either.
    program.write_text("just data\n")
    program.chmod(0o755)
    start = len(daemon.output.snapshot())
    probe.send("2,setup init")
    daemon.wait_message("Setup: Start command with args: '','init'", start=start)
    program.write_text(script)
    probe.send("3,setup init")
    probe.wait_reply("3,setup::FINISHED::status::0")
    assert not any(r.startswith(("1,", "2,")) for r in probe.replies())


def test_replies_never_reach_a_client_that_is_rejected(workspace, recorder, daemon, probe):
    """Replies of an earlier client come due while strangers connect: none may get one, and the
    client, connecting again, gets them all."""
    count = 20
    recorder.control("vaxo-controller", sleep=0.3)
    for number in range(1, count + 1):
        probe.send(f"{number},setup init")
    daemon.wait_message(f"SessionIPC[1]: New request: '{count},setup init'")
    probe.command("disconnect")
    probe.wait_line("disconnected")

    def all_ended():
        messages = daemon.messages()
        starts = [i for i, m in enumerate(messages)
                  if m.startswith(f"ChildProcess: Start command with arg[0]: '{workspace.program}/vaxo-controller'")]
        return len(starts) == count and "ChildProcess: No running processes" in messages[starts[-1]:]

    received = []
    deadline = time.monotonic() + bound(20)
    while time.monotonic() < deadline:
        if all_ended():
            break
        stranger = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        try:
            stranger.connect(str(workspace.socket))
            stranger.settimeout(1.0)
            message = stranger.recv(8192)
            if message:
                received.append(message)
        except OSError:
            time.sleep(0.001)
        finally:
            stranger.close()
    assert all_ended()
    assert received == []
    probe.reconnect(daemon, timeout=60)
    # Kept in the order the programs ended, which a busy machine may change: all of them, not the
    # last request's, end the wait.
    probe.output.wait_for(lambda _: len(probe.replies()) >= 2 * count, timeout=60)
    assert sorted(probe.replies()) == sorted(f"{n},setup::{state}::status::0"
                                             for n in range(1, count + 1) for state in ("STARTED", "FINISHED"))
