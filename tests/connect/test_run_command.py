"""The README's run command: `scripts/run.sh` brings up a lab of its own and `Vaxo` connects in
it, on a machine without a display on a private display that x11vnc serves to this machine only,
on a desktop on the user's display; the DNS-leak guard sets the VPN's resolver and the leak test
finds no leak; a second run on the same VNC port is refused in one line. The headless road
(`--driver`) prints the connection's states. Enter or Ctrl-C ends it all with nothing of the run
left."""

import os
import shutil
import tempfile
import re
import signal
import socket
import subprocess
from pathlib import Path

import pytest

from gui_session import XServer, wait_until
from vaxo_testing import LineReader
from x11 import Display

RUN = Path(__file__).resolve().parents[2] / "scripts" / "run.sh"


# The DNS-leak guard's report of the VPN's resolver set, as the run prints it.
GUARD_SET = ("Vaxo: DNS guard: the VPN's resolver is set", "Vaxo: DNS guard: the VPN's resolver is in place")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def vnc_response(password, challenge):
    """The VNC authentication answer: the challenge encrypted with DES, keyed by the password
    with the bits of each byte reversed."""
    key = bytes(int(f"{byte:08b}"[::-1], 2) for byte in password.encode()[:8].ljust(8, b"\0"))
    return subprocess.run(["openssl", "enc", "-des-ecb", "-provider", "legacy", "-provider", "default",
                           "-K", key.hex(), "-nopad"], input=challenge, capture_output=True, check=True,
                          timeout=10).stdout


def rfb_session(port, password):
    """The server's greeting, the security types it offers a 3.8 viewer, and whether it accepts
    `password`."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        reader = s.makefile("rb")
        greeting = reader.read(12)
        s.sendall(b"RFB 003.008\n")
        types = list(reader.read(reader.read(1)[0]))
        if 2 not in types:
            return greeting, types, None
        s.sendall(b"\x02")
        s.sendall(vnc_response(password, reader.read(16)))
        return greeting, types, reader.read(4) == b"\0\0\0\0"


# The driver's report of its connection, as the headless road prints it: "<ms> <kind> <text>".
DRIVER_CONNECTED = re.compile(r"^\d+ state connected$")
DRIVER_REPORT = re.compile(r"^\d+ (connect|state|server-ip|internal-ip|dns|disconnect|traffic|exit) ")
# The headless road's own lines around the report.
DRIVER_ROAD = re.compile(r"^(Bringing the lab up \.\.\.|Lab: \S+ \S+|Connecting to .*; press Enter to disconnect\."
                         r"|vaxo-connect exited with 0|Ending: interrupted|Lab down\.)$")


def listeners(port):
    out = subprocess.run(["ss", "-Hltn", f"sport = :{port}"], capture_output=True, text=True, timeout=10).stdout
    return sorted(line.split()[3] for line in out.splitlines())


def processes_naming(text):
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if text.encode() in (entry / "cmdline").read_bytes():
                    found.append(entry.name)
            except OSError:
                pass
    return found


def run_command_env(display=None):
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "XAUTHORITY")}
    env.update(display or {})
    env["VAXO_RUN_NO_SETUP"] = "1"
    return env


class RunCommand:
    """scripts/run.sh in a session of its own (as from a terminal), until it is connected:
    `Vaxo`, or the driver with --driver."""

    def __init__(self, *args, display=None):
        self.driver = "--driver" in args
        self.process = subprocess.Popen([str(RUN), *args], env=run_command_env(display), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.output = LineReader(self.process.stdout)
        try:
            self.connected = self.output.wait_for(DRIVER_CONNECTED.match if self.driver else
                                                  (lambda line: line == "Vaxo: CONNECTION PROCESS COMPLETED"),
                                                  timeout=180)
            self.lines = self.output.snapshot()
            self.namespaces = self.line("Lab: ").split()[1:]
            log = re.search(r"\(log: (/tmp/vaxo-test-[^/]+)/", "\n".join(self.lines))
            self.folder = log.group(1) if log else None
        except Exception:
            self.kill()
            raise

    def line(self, prefix):
        return next((line for line in self.lines if line.startswith(prefix)), None)

    def end(self, ending):
        """Ends the run with Enter or Ctrl-C; checks that nothing of it is left."""
        if ending == "Enter":
            self.process.stdin.write(b"\n")
            self.process.stdin.flush()
        else:
            # The terminal's Ctrl-C reaches every process of the foreground group.
            os.killpg(self.process.pid, signal.SIGINT)
        assert self.process.wait(timeout=180) == 0
        self.output.finish()
        lines = self.output.snapshot()
        assert lines[-1] == "Lab down.", lines
        if self.driver:
            # Enter reaches the driver itself.
            assert [line for line in lines if line.endswith(f" disconnect {'input' if ending == 'Enter' else 'signal'}")], lines
        else:
            assert f"Ending: {'Enter' if ending == 'Enter' else 'interrupted'}" in lines

        netns = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, timeout=10).stdout
        assert not [name for name in self.namespaces if re.search(rf"^{re.escape(name)}\b", netns, re.M)], netns
        if self.folder:
            assert not Path(self.folder).exists()
            assert not processes_naming(self.folder)
        return lines

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGINT)
            try:
                self.process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


@pytest.mark.parametrize("ending", ["Enter", "Ctrl-C"])
def test_without_a_display_vaxo_connects_on_a_private_one_served_over_vnc(ending):
    port = free_port()
    run = RunCommand("--vnc-port", str(port))
    try:
        password = re.search(r" password (\S+);", run.line(f"VNC: 127.0.0.1:{port} ")).group(1)

        # The VNC password is asked for, the one printed opens, another does not.
        greeting, security, accepted = rfb_session(port, password)
        assert re.fullmatch(rb"RFB 003\.00[378]\n", greeting), greeting
        assert security == [2], security
        assert accepted
        assert rfb_session(port, "wrong-pw")[2] is False
        assert listeners(port) == [f"127.0.0.1:{port}"]
        assert processes_naming(run.folder)

        # The DNS-leak guard sets the VPN's resolver in the lab's namespace, and the leak test
        # that follows finds no other resolver asking.
        guard = run.output.wait_for(lambda line: line in GUARD_SET, timeout=60, start=run.connected)
        clean = run.output.wait_for(lambda line: line == "Vaxo: DNS leak test: no leak", timeout=60, start=guard)
        assert not [line for line in run.output.snapshot()[run.connected:clean]
                    if "failed" in line or "leak through" in line]

        # A second run on the same port says so in one line, before it brings anything up.
        second = subprocess.run([str(RUN), "--vnc-port", str(port)], env=run_command_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=120)
        assert second.returncode == 1
        assert second.stdout == ""
        assert re.fullmatch(rf"127\.0\.0\.1:{port} is in use .*--vnc-port PORT\n", second.stderr), second.stderr

        run.end(ending)
        assert listeners(port) == []
    finally:
        run.kill()


@pytest.mark.parametrize("ending", ["Enter", "Ctrl-C"])
def test_the_headless_road_prints_the_connections_states(ending):
    run = RunCommand("--driver")
    try:
        lines = run.end(ending)
    finally:
        run.kill()
    # The states and their facts only: the adapter lists that discovery prints are for --verbose.
    assert [line for line in lines if not DRIVER_REPORT.match(line) and not DRIVER_ROAD.match(line)] == []
    states = [line.split()[2] for line in lines if DRIVER_REPORT.match(line) and line.split()[1] == "state"]
    assert states[:3] == ["prepare", "started", "connected"] and states[-1] == "stopped", states


def test_on_the_users_display_vaxo_shows_there():
    # The user's display: an X server of its own that only the holder of its cookie enters.
    folder = Path(tempfile.mkdtemp(prefix="vaxo-user-display-"))
    server = XServer(folder, (os.getuid(), os.getgid()))
    try:
        run = RunCommand(display=server.env)
        try:
            assert run.line("Display: ") == f"Display: {server.display}"
            assert run.line("VNC: ") is None
            os.environ["XAUTHORITY"] = str(server.authority)
            with Display(server.display) as display:
                wait_until(lambda: display.find("VAXO"), 30, "no VAXO window on the user's display")
            run.end("Enter")
        finally:
            run.kill()
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
