"""vaxo-daemon outside the console: its service options, installing and uninstalling itself as a
systemd service under a throw-away system root, and running under systemd's notify protocol."""

import os
import shlex
import shutil
import signal
import socket
import stat
import subprocess

import pytest

from vaxo_testing import BIN_DIR, Daemon, Workspace, bound, in_order, message_of

HELP = """service options:
  --help                    produce a help message
  -i                        install service
  -u                        unistall service
  --name arg (=vaxo-daemon) service name
  --display arg             service display name (optional, installation only)
  --description arg         service description (optional, installation only)
"""

STOP_SEQUENCE = ["Preparing to stop", "VaxoServer: Stopping...", "VaxoServer: Exiting..."]
# After "Exiting..." the host thread logs "Server stopped" while the server's own thread, whose loop
# has just ended, logs "Bye...": the two race, so only their presence after the rest is fixed.
STOP_ENDINGS = ["Server stopped", "VaxoServer: Bye..."]


def stopped_in_order(messages):
    if not in_order(messages, STOP_SEQUENCE):
        return False
    after = messages[messages.index("VaxoServer: Exiting..."):]
    return all(ending in after for ending in STOP_ENDINGS)


class ServiceWorkspace(Workspace):
    """A workspace whose program folder may have any name, run with or without a notify socket."""

    def __init__(self, program_folder="program"):
        super().__init__(programs=(), test_programs=())
        self.program = self.top / program_folder
        self.program.mkdir(parents=True, exist_ok=True)
        self.daemon = self.add_program(BIN_DIR / "vaxo-daemon")
        self.notify_socket = None

    @property
    def env(self):
        env = super().env
        env.pop("NOTIFY_SOCKET", None)
        if self.notify_socket is not None:
            env["NOTIFY_SOCKET"] = self.notify_socket
        return env

    @property
    def units(self):
        return self.root / "etc/systemd/system"

    def unit(self, name="vaxo-daemon"):
        return self.units / f"{name}.service"

    def enable_link(self, name="vaxo-daemon"):
        return self.units / "multi-user.target.wants" / f"{name}.service"

    @property
    def app_path_link(self):
        return self.root / "usr/local/bin/vaxo-daemon"

    def run(self, *args, timeout=10):
        result = subprocess.run([str(self.daemon), *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=self.env, timeout=bound(timeout))
        output = result.stdout.decode("utf-8", "replace")
        messages = [m for m in (message_of(line) for line in output.splitlines()) if m is not None]
        return result.returncode, messages, output


@pytest.fixture
def ws():
    workspace = ServiceWorkspace()
    yield workspace
    workspace.cleanup()


def exec_start(unit_text):
    lines = [line for line in unit_text.splitlines() if line.startswith("ExecStart=")]
    assert len(lines) == 1, unit_text
    return lines[0][len("ExecStart="):]


def verify_unit(unit):
    """systemd's own check of a unit file (it also checks that ExecStart names an executable)."""
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        return
    result = subprocess.run([analyze, "verify", str(unit)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=30)
    assert result.returncode == 0, result.stdout.decode()


# --- options -------------------------------------------------------------------------------------

def test_help_prints_the_service_options_and_ends_normally(ws):
    status, messages, output = ws.run("--help")
    assert status == 0
    assert HELP in output
    assert in_order(messages, ["Started as service", "Setup changed the current configuration"])
    assert not ws.units.exists()


@pytest.mark.parametrize("args", [("--help",), ("--hel",), ("-i", "--help"), ("--help", "--name", "other")])
def test_reading_the_help_writes_nothing_to_disk(ws, args):
    # With the maintenance program's source in place, a start would refresh its copy.
    (ws.program / "uninstaller").write_text("maintenance\n")
    before = sorted(p.name for p in ws.program.iterdir())
    status, _, output = ws.run(*args)
    assert status == 0
    assert HELP in output
    assert list(ws.root.iterdir()) == []
    assert sorted(p.name for p in ws.program.iterdir()) == before


@pytest.mark.parametrize("args", [("--bogus",), ("--name",), ("-i", "extra")])
def test_a_bad_option_ends_with_an_error_and_changes_nothing(ws, args):
    status, messages, _ = ws.run(*args)
    assert status != 0
    assert any(m.startswith("Service options: ") for m in messages), messages
    assert "Setup changed the current configuration" not in messages
    assert not ws.units.exists()


@pytest.mark.parametrize("args,option", [
    (("--version",), "--version"), (("--bogus",), "--bogus"), (("-x",), "-x"), (("--console", "--bogus"), "--console"),
    (("-i", "--verbose"), "--verbose"),
])
def test_an_unknown_option_says_so_in_one_line_and_writes_nothing(ws, args, option):
    """No version option exists; whoever asks for one, or misspells another, learns it at once,
    and the machine's log folder is not made for it."""
    (ws.program / "uninstaller").write_text("maintenance\n")
    before = sorted(p.name for p in ws.program.iterdir())
    status, messages, output = ws.run(*args)
    assert status == 1
    assert len(output.splitlines()) == 1, output
    assert messages == [f"Service options: unrecognised option '{option}'"], output
    assert list(ws.root.iterdir()) == []
    assert sorted(p.name for p in ws.program.iterdir()) == before
    assert not ws.units.exists()


def test_nine_arguments_are_too_many(ws):
    status, messages, _ = ws.run(*[f"a{i}" for i in range(8)])
    assert status == 255
    assert messages[-1] == "Fatal error: too many args!"
    # Eight arguments are still taken (and refused as options, not as too many).
    status, messages, _ = ws.run(*[f"a{i}" for i in range(7)])
    assert "Fatal error: too many args!" not in messages


# --- install and uninstall -------------------------------------------------------------------------

def test_install_then_uninstall_writes_and_removes_unit_enable_link_and_app_path(ws):
    status, messages, _ = ws.run("-i")
    assert status == 0
    assert in_order(messages, ["Started as service", "Install windows service", "Service installation: Success",
                               "Setup changed the current configuration"])

    text = ws.unit().read_text()
    assert stat.S_IMODE(ws.unit().stat().st_mode) == 0o644
    assert "Description=vaxo-daemon\n" in text
    assert "Type=notify\n" in text
    assert "KillMode=process\n" in text
    # Room for the service's own descriptors and tasks and those of the 32 programs it runs at most.
    assert "LimitNOFILE=1024\n" in text
    assert "TasksMax=1088\n" in text
    assert "WantedBy=multi-user.target\n" in text
    assert exec_start(text) == f'"{ws.daemon}"'
    assert os.readlink(ws.enable_link()) == "../vaxo-daemon.service"
    assert ws.enable_link().resolve() == ws.unit().resolve()
    assert os.readlink(ws.app_path_link) == str(ws.daemon)
    verify_unit(ws.unit())

    status, messages, _ = ws.run("-u")
    assert status == 0
    assert in_order(messages, ["Uninstall windows service", "Service uninstallation: Success",
                               "Setup changed the current configuration"])
    assert not os.path.lexists(ws.unit())
    assert not os.path.lexists(ws.enable_link())
    assert not os.path.lexists(ws.app_path_link)


def test_second_install_reports_the_existing_unit_and_keeps_it(ws):
    assert "Service installation: Success" in ws.run("-i", "--display", "First")[1]
    before = ws.unit().read_text()
    status, messages, _ = ws.run("-i", "--display", "Second")
    assert status == 0
    assert "Service installation: File exists" in messages
    assert "Setup changed the current configuration" in messages
    assert ws.unit().read_text() == before


def test_install_and_uninstall_together_install_only(ws):
    status, messages, _ = ws.run("-i", "-u")
    assert status == 0
    assert "Service installation: Success" in messages
    assert not any(m.startswith("Service uninstallation") for m in messages)
    assert ws.unit().exists()


def test_uninstall_without_a_unit_reports_it_missing(ws):
    status, messages, _ = ws.run("-u", "--name", "never-installed")
    assert status == 0
    assert "Service uninstallation: No such file or directory" in messages


def test_program_folder_with_blanks_gives_a_quoted_working_exec_start():
    workspace = ServiceWorkspace("Program Files/VAXO Client 100%")
    try:
        status, messages, _ = workspace.run("-i", "--name", "vaxo-test", "--display", "VAXO Service %n",
                                            "--description", "Keeps the tunnel")
        assert status == 0 and "Service installation: Success" in messages, messages
        text = workspace.unit("vaxo-test").read_text()
        # systemd expands "%" specifiers in both values: a literal percent sign is written twice.
        assert "Description=VAXO Service %%n\n" in text
        assert "# Keeps the tunnel\n" in text
        command = exec_start(text)
        assert command == f'"{str(workspace.daemon).replace("%", "%%")}"'
        argv = shlex.split(command.replace("%%", "%"))
        assert argv == [str(workspace.daemon)]
        assert subprocess.run(argv + ["--help"], env=workspace.env, stdout=subprocess.DEVNULL,
                              timeout=10).returncode == 0
        verify_unit(workspace.unit("vaxo-test"))
        assert os.readlink(workspace.app_path_link) == str(workspace.daemon)
    finally:
        workspace.cleanup()


@pytest.mark.parametrize("args", [
    ("--name", "../escape"),
    ("--name", "a/b"),
    ("--name", ""),
    ("--name", "tmpl@x"),
    ("--name", "x" * 250),
    ("--display", "line\nExecStartPre=/bin/false"),
    ("--description", "line\rnext"),
    ("--display", "continues on the next line\\"),
])
def test_install_refuses_names_and_texts_that_do_not_fit_a_unit_file(ws, args):
    status, messages, _ = ws.run("-i", *args)
    assert status == 0
    assert "Service installation: Invalid argument" in messages
    assert not ws.units.exists() or not any(ws.units.rglob("*.service"))
    assert not os.path.lexists(ws.app_path_link)
    assert not (ws.top / "escape.service").exists()


def test_uninstall_refuses_a_name_outside_the_unit_folder(ws):
    outside = ws.root / "etc/systemd/victim.service"
    outside.parent.mkdir(parents=True)
    outside.write_text("[Unit]\n")
    status, messages, _ = ws.run("-u", "--name", "../victim")
    assert "Service uninstallation: Invalid argument" in messages
    assert outside.exists()


def test_install_keeps_a_foreign_file_in_the_app_path_folder(ws):
    foreign = ws.app_path_link
    foreign.parent.mkdir(parents=True)
    foreign.write_text("someone else's program\n")
    status, messages, _ = ws.run("-i")
    assert "Service installation: File exists" in messages
    assert foreign.read_text() == "someone else's program\n"
    # Uninstalling does not take the foreign file either.
    ws.run("-u")
    assert foreign.read_text() == "someone else's program\n"


# --- running as a service --------------------------------------------------------------------------

def test_without_the_service_manager_the_host_reports_it_and_ends_normally(ws):
    status, messages, _ = ws.run()
    assert status == 0
    assert in_order(messages, ["Started as service",
                               "Error: The service process could not connect to the service manager 1063"])
    assert "VaxoServer: Run session" not in messages


def test_unreachable_notify_socket_is_an_error(ws):
    ws.notify_socket = str(ws.top / "nobody-listens")
    status, messages, _ = ws.run()
    assert status == 0
    assert "Error: No such file or directory 2" in messages
    assert "VaxoServer: Run session" not in messages


class NotifyListener:
    """The manager's end of the notify protocol: a datagram socket named by NOTIFY_SOCKET."""

    def __init__(self, workspace, abstract):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        if abstract:
            name = f"vaxo-notify-test-{os.getpid()}-{id(self)}"
            self.socket.bind("\0" + name)
            workspace.notify_socket = "@" + name
        else:
            path = str(workspace.top / "notify")
            self.socket.bind(path)
            workspace.notify_socket = path

    def receive(self, timeout=10.0):
        self.socket.settimeout(bound(timeout))
        return self.socket.recv(4096).decode()

    def close(self):
        self.socket.close()


@pytest.mark.parametrize("abstract", [False, True], ids=["path-socket", "abstract-socket"])
def test_under_systemd_reports_ready_and_sigterm_runs_the_stop_sequence(ws, abstract):
    listener = NotifyListener(ws, abstract)
    try:
        with Daemon(ws, args=()) as daemon:
            assert listener.receive() == "READY=1"
            daemon.wait_message("VaxoServer: Starting I/O")
            daemon.wait_listening()
            daemon.process.send_signal(signal.SIGTERM)
            assert listener.receive() == "STOPPING=1"
            assert daemon.wait(timeout=2) == 0
            daemon.wait_message("VaxoServer: Bye...", timeout=2)
            messages = daemon.messages()
            assert in_order(messages, ["Started as service", "Current path: '" + os.getcwd() + "'",
                                       f"Program location: '{ws.program}'",
                                       f"Program data path: '{ws.root / 'var/lib'}'"]), messages
            assert stopped_in_order(messages), "\n".join(messages[-14:])
            # The host, not the server's own signal handling, took the signal.
            assert "VaxoServer: Catch SIGINT/SIGTERM signal" not in messages
            assert not any(m.startswith("Error: ") for m in messages)
    finally:
        listener.close()


def test_a_stop_request_right_after_ready_is_not_lost(ws):
    listener = NotifyListener(ws, abstract=False)
    try:
        with Daemon(ws, args=()) as daemon:
            assert listener.receive() == "READY=1"
            daemon.process.send_signal(signal.SIGTERM)
            assert daemon.wait(timeout=2) == 0
            daemon.wait_message("VaxoServer: Bye...", timeout=2)
            assert stopped_in_order(daemon.messages()), "\n".join(daemon.messages()[-14:])
    finally:
        listener.close()


def test_console_mode_still_stops_on_its_own_sigterm(ws):
    with Daemon(ws) as daemon:
        daemon.wait_message("VaxoServer: Starting I/O")
        assert daemon.stop(signal.SIGTERM) == 0
        daemon.wait_message("VaxoServer: Bye...", timeout=2)
        messages = daemon.messages()
        assert in_order(messages, ["VaxoServer: Catch SIGINT/SIGTERM signal", "VaxoServer: Stopping...",
                                   "VaxoServer: Exiting...", "VaxoServer: Bye..."]), messages
        assert "Preparing to stop" not in messages
