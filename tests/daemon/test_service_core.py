"""The service in console mode: banner, log files, the pipe and the request parsing."""

import grp
import os
import re
import signal
import socket
import stat
import sys
import time
from datetime import datetime

import pytest

from vaxo_testing import Daemon, Probe, bound, connect_probe, message_of

LOG_LINE = re.compile(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}\]\[(info|error)\]:  .*$")
LOG_NAME = re.compile(r"^\d{4}-\d\d-\d\d--\d\d-\d\d-\d\d\.(\d+)\.vaxo-daemon\.log$")


@pytest.fixture
def daemon(workspace):
    with Daemon(workspace) as d:
        d.wait_listening()
        yield d


def log_files(workspace):
    return sorted(p for p in workspace.log_dir.iterdir() if LOG_NAME.match(p.name))


def wait_messages(daemon, texts, start=0, timeout=10.0):
    """Waits for the messages in this order; returns the index after the last one."""
    for text in texts:
        start = daemon.wait_message(text, timeout, start) + 1
    return start


def test_banner_goes_to_console_and_to_a_new_log_file(workspace, daemon):
    banner = ("VAXO Daemon started, version '2.0.0.4203', git branch 'release/2.0.0', "
              "revision '9f05fa8c', boost version '1_74'")
    wait_messages(daemon, [banner, f"App started from path '{workspace.program}'"])

    files = log_files(workspace)
    assert len(files) == 1
    assert LOG_NAME.match(files[0].name).group(1) == "0"
    opened = datetime.strptime(files[0].name[:20], "%Y-%m-%d--%H-%M-%S")
    assert abs((datetime.now() - opened).total_seconds()) < 60

    assert daemon.stop() == 0
    lines = files[0].read_text().splitlines()
    assert banner in [message_of(line) for line in lines]
    assert all(LOG_LINE.match(line) for line in lines), lines
    console = [line for line in daemon.output.snapshot() if line]
    assert all(LOG_LINE.match(line) for line in console), console


def test_request_from_a_program_of_the_installation_reaches_the_command_thread(workspace, daemon):
    with connect_probe(workspace, daemon) as probe:
        probe.send("1,foo")
        wait_messages(daemon, ["SessionIPC[1]: New request: '1,foo'",
                               "CommandThread: New command: '1,foo'",
                               "CommandThread: Wrong command, skipping"])


def test_client_outside_the_program_folder_is_disconnected_unread(workspace, daemon, tmp_path):
    stranger = tmp_path / "pipe-probe"
    stranger.write_bytes((workspace.program / "pipe-probe").read_bytes())
    stranger.chmod(0o755)
    with Probe(workspace, program=stranger) as probe:
        probe.send("1,setup init")
        probe.wait_line("closed")
    daemon.wait_message(f"Client rejected: '{stranger}' pid {probe.process.pid} is not a program of this "
                        "installation")
    # A rejected client was never served: no session began or ended for it.
    assert "Client connected, starting processing." not in daemon.messages()
    assert "Pipe processing exiting." not in daemon.messages()
    assert not any("New request" in m for m in daemon.messages())
    # The server listens on: a program of the installation is served.
    with connect_probe(workspace, daemon) as probe:
        probe.send("2,setup init")
        daemon.wait_message("SessionIPC[1]: New request: '2,setup init'")


def stranger_connection(workspace, timeout=10.0):
    """A connection from this test (no program of the installation), made as soon as the service
    listens: it says it waits for a client just before it makes its socket."""
    deadline = time.monotonic() + bound(timeout)
    while True:
        stranger = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        stranger.settimeout(bound(timeout))
        try:
            stranger.connect(str(workspace.socket))
            return stranger
        except (FileNotFoundError, ConnectionRefusedError):
            stranger.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.01)


def test_a_burst_of_rejected_clients_leaves_two_lines(workspace, daemon):
    """Anyone may connect; the log must not grow with every try, and the server goes on serving."""
    count = 30
    start = len(daemon.output.snapshot())
    waiting = daemon.messages().count(f"Waiting for client connection on '{workspace.socket}'")
    for _ in range(count):
        stranger = stranger_connection(workspace)
        # Closed by the server unread.
        assert stranger.recv(16) == b""
        stranger.close()
    with connect_probe(workspace, daemon) as probe:
        probe.send("1,foo")
        daemon.wait_message("SessionIPC[1]: New request: '1,foo'")
        # Listening on after a rejection is no news.
        assert daemon.messages().count(f"Waiting for client connection on '{workspace.socket}'") == waiting
    # The rest are counted in one line, written once the burst is over (a quiet second).
    daemon.wait_message(f"Rejected {count - 1} more clients that are not programs of this installation", start=start)
    messages = [message_of(line) for line in daemon.output.snapshot()[start:]]
    rejected = [m for m in messages if m.startswith(("Client rejected: ", "Rejected "))]
    assert rejected == [f"Client rejected: '{os.path.realpath(sys.executable)}' pid {os.getpid()} is not a "
                        "program of this installation",
                        f"Rejected {count - 1} more clients that are not programs of this installation"]


def test_another_file_shown_under_a_program_folder_path_is_rejected(workspace, daemon, tmp_path):
    """In a user and mount namespace of its own, anyone can bind another program over a path of
    the program folder; the program it runs is then named by that path, but is not our file."""
    stranger = tmp_path / "stranger"
    stranger.write_bytes((workspace.program / "pipe-probe").read_bytes())
    stranger.chmod(0o755)
    mounted = ("unshare", "--user", "--map-root-user", "--mount", "--propagation", "private",
               "sh", "-c", 'mount --bind "$0" "$1" && exec "$1" "$2"', str(stranger))
    start = len(daemon.output.snapshot())
    with Probe(workspace, prefix=mounted) as probe:
        probe.send("1,setup init")
        probe.wait_line("closed")
    daemon.wait_message(f"Client rejected: '{workspace.program}/pipe-probe' pid "
                        f"{probe.process.pid} is not a program of this installation", start=start)
    assert not any("'1,setup init'" in m for m in daemon.messages())
    # The same program file run from the folder as the service sees it is served.
    with connect_probe(workspace, daemon) as probe:
        probe.send("2,setup init")
        daemon.wait_message("SessionIPC[1]: New request: '2,setup init'")


def test_message_framing(workspace, daemon):
    with connect_probe(workspace, daemon) as probe:
        # The largest text: 4095 bytes, 8192 bytes on the wire.
        probe.command("fill 4095 a")
        daemon.wait_message("SessionIPC[1]: New request: '" + "a" * 1024 + "... (4095 bytes)'")
        # A unit above 0xFF cannot be carried: the message reads as empty and is ignored.
        probe.command("unit 0x100")
        probe.send("2,marker")
        daemon.wait_message("SessionIPC[1]: New request: '2,marker'")
        assert not any(m.startswith("SessionIPC[1]: New request: 'x") for m in daemon.messages())
        # A byte above 0x7F travels as its own unit and comes back as that byte: a valid UTF-8
        # sequence is logged as it is, a byte that is none as an escape.
        probe.command("hex 3300 2c00 c300 a400 e400 0000")
        daemon.wait_message(re.compile(r"^SessionIPC\[1\]: New request: '3,"))
        # The file sink writes right after the console sink: wait for it.
        deadline = time.monotonic() + bound(5)
        while b"SessionIPC[1]: New request: '3,\xc3\xa4\\xe4'\n" not in log_files(workspace)[0].read_bytes():
            assert time.monotonic() < deadline
            time.sleep(0.02)
        # Over 8192 bytes the read fails and the connection ends.
        start = len(daemon.output.snapshot())
        probe.command("fill 4500 b")
        probe.wait_line("closed")
        wait_messages(daemon, [re.compile(r"^ReadFile failed, GLE = \d+$"), "Pipe processing exiting."], start)
        daemon.wait_listening(start=start)


def test_one_client_at_a_time(workspace, daemon):
    first = connect_probe(workspace, daemon)
    with first:
        with Probe(workspace) as second:
            line = second.output.snapshot() or None
            second.output.wait_for(lambda l: l.startswith("connect"))
            if second.output.snapshot()[0].startswith("connected"):
                # Accepted by nobody: the service never reads it and it is closed.
                second.send("9,setup init")
                time.sleep(0.3)
            assert not any("'9,setup init'" in m for m in daemon.messages())
    # Once the first has left, a new client gets in.
    with connect_probe(workspace, daemon) as third:
        third.send("4,hello")
        daemon.wait_message("SessionIPC[1]: New request: '4,hello'")


REQUEST_TABLE = [
    # (line, the messages it must produce in order)
    ("nocomma", ["Commands: Cannot parse request"]),
    ("5,", ["Commands: Cannot parse request"]),
    (",setup init", ["Commands: Cannot parse request"]),
    ("abc,setup init", ["Commands: Cannot parse request"]),
    ("18446744073709551616,setup init", ["Commands: Cannot parse request"]),
    ("0,setup init", ["Commands: Last messageId is equal current messageId"]),
    ("7, \t ", []),
    ("8,unknown \"a b\"\tc", []),
]


def test_request_table(workspace, daemon):
    with connect_probe(workspace, daemon) as probe:
        for line, expected in REQUEST_TABLE:
            start = len(daemon.output.snapshot())
            probe.send(line)
            shown = line.replace("\t", "\\t")  # a tab is logged as an escape
            at = wait_messages(daemon, [f"SessionIPC[1]: New request: '{shown}'",
                                        f"CommandThread: New command: '{shown}'", *expected,
                                        "CommandThread: Wrong command, skipping"], start)
            between = [message_of(l) for l in daemon.output.snapshot()[start:at]]
            assert [m for m in between if m and m.startswith("Commands:")] == expected, line


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_signal_stops_the_service(workspace, daemon, sig):
    with connect_probe(workspace, daemon):
        begin = time.monotonic()
        assert daemon.stop(sig, timeout=2.0) == 0
        assert time.monotonic() - begin < 2.0
    wait_messages(daemon, ["VaxoServer: Catch SIGINT/SIGTERM signal", "VaxoServer: Stopping...",
                           "VaxoServer: Exiting...", "VaxoServer: Bye..."])
    # Nothing in the service stops the pipe server on purpose; it ends with the process.
    assert daemon.messages()[-1] == "VaxoServer: Bye..."
    assert "Windows IPC Stop" not in daemon.messages()


def test_log_rotation_keeps_counting_and_keeps_ten_files(workspace):
    workspace.log_dir.mkdir(parents=True)
    for counter in range(12):
        (workspace.log_dir / f"2020-01-01--00-00-{counter:02d}.{counter}.vaxo-daemon.log").write_text("old\n")
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        newest = [p for p in workspace.log_dir.iterdir() if not p.name.startswith("2020")]
        assert [LOG_NAME.match(p.name).group(1) for p in newest] == ["12"]

        with connect_probe(workspace, daemon) as probe:
            # A request is logged once, its first 1024 bytes shown; control characters read four
            # times as long: about 4.4 KiB a request, so 1 MiB needs about 240. They go in
            # batches the request queue holds, each taken before the next is sent.
            at = len(daemon.output.snapshot())
            sent = 0
            while len([p for p in log_files(workspace) if not p.name.startswith("2020")]) < 2:
                assert sent < 2000, "no rotation"
                for _ in range(200):
                    probe.command("hex " + "0100" * 4000 + "0000")
                sent += 200
                for _ in range(200):
                    at = daemon.wait_message("CommandThread: Wrong command, skipping", timeout=30, start=at) + 1
        assert daemon.stop() == 0

    files = log_files(workspace)
    counters = sorted(int(LOG_NAME.match(p.name).group(1)) for p in files)
    assert counters[-1] >= 13
    # At most ten closed files remain (the one still open at the stop is closed now too).
    assert len(files) <= 11
    assert all(p.stat().st_size <= 1024 * 1024 + 16 * 1024 for p in files)


def test_repeated_numbers_are_refused_until_another_number_or_a_new_client(workspace, daemon):
    def request(probe, line, accepted):
        start = len(daemon.output.snapshot())
        probe.send(line)
        if accepted:
            daemon.wait_message("CommandThread: Execute command: 'setup'", start=start)
        else:
            daemon.wait_message("Commands: Last messageId is equal current messageId", start=start)

    with connect_probe(workspace, daemon) as first:
        request(first, "7,setup init", True)
        request(first, "7,setup init", False)
        request(first, "8,setup init", True)
        request(first, "7,setup init", True)
    # A new client numbers afresh: its first number is never taken for a repeat.
    with connect_probe(workspace, daemon) as second:
        request(second, "7,setup init", True)
        request(second, "7,setup init", False)


def test_a_signal_while_the_server_starts_is_a_clean_stop(workspace):
    with Daemon(workspace) as daemon:
        daemon.wait_message("VaxoServer: Run session")
        assert daemon.stop(signal.SIGINT, timeout=2.0) == 0
        wait_messages(daemon, ["VaxoServer: Catch SIGINT/SIGTERM signal", "VaxoServer: Bye..."])


def test_the_socket_goes_with_the_service(workspace, daemon):
    with connect_probe(workspace, daemon) as probe:
        probe.send("1,setup init")
        daemon.wait_message("SessionIPC[1]: New request: '1,setup init'")
    daemon.wait_listening(start=daemon.wait_message("Pipe processing exiting."))
    stranger_connection(workspace).close()
    assert workspace.socket.is_socket()
    assert daemon.stop() == 0
    assert not workspace.socket.exists()


def test_a_second_service_on_the_same_root_refuses_to_start(workspace, daemon):
    # Once the service has turned this test away, it listens on a socket file that stays.
    with stranger_connection(workspace) as stranger:
        assert stranger.recv(16) == b""
    served = os.stat(workspace.socket)
    with Daemon(workspace) as second:
        assert second.wait(timeout=10) != 0
    assert f"Another vaxo-daemon serves '{workspace.socket}', not starting" in second.messages()
    # It did nothing a service does at start: no recovery, no pipe.
    assert not any(m.startswith(("Waiting for client connection", "Shutwall reset", "VaxoServer:"))
                   for m in second.messages())
    now = os.stat(workspace.socket)
    assert (now.st_dev, now.st_ino) == (served.st_dev, served.st_ino)
    # The first still serves.
    with connect_probe(workspace, daemon) as probe:
        probe.send("1,foo")
        daemon.wait_message("SessionIPC[1]: New request: '1,foo'")
    # Once it has ended, a service may start on that root again.
    assert daemon.stop() == 0
    with Daemon(workspace) as third:
        third.wait_listening()
        assert third.stop() == 0


def test_the_log_folder_and_files_are_for_root_and_the_adm_group(workspace):
    """The records name every user's servers, resolvers and paths: they are kept as the system's
    logs are (tests/daemon/test_log_access.py has the rest)."""
    # An earlier build left the folder and its files open to all.
    workspace.log_dir.mkdir(parents=True)
    workspace.log_dir.chmod(0o755)
    left = {"2020-01-01--00-00-00.0.vaxo-daemon.log": 0o644, "wg-vaxo-controller.log": 0o666,
            "tap-driver-installation.log": 0o600}
    for name, mode in left.items():
        (workspace.log_dir / name).write_text("old\n")
        (workspace.log_dir / name).chmod(mode)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        assert stat.S_IMODE(workspace.log_dir.stat().st_mode) == 0o750
        assert (workspace.log_dir.stat().st_uid, workspace.log_dir.stat().st_gid) == (0, grp.getgrnam("adm").gr_gid)
        modes = {p.name: stat.S_IMODE(p.stat().st_mode) for p in workspace.log_dir.iterdir()}
        (new,) = [p.name for p in log_files(workspace) if not p.name.startswith("2020")]
        assert modes == {**{name: 0o640 for name in left}, new: 0o640}
        assert daemon.stop() == 0
