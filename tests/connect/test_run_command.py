"""The README's run command: `scripts/run.sh` brings up a lab of its own and `Vaxo` connects in
it, on a machine without a display on a private display that x11vnc serves to this machine only,
on a desktop on the user's display; Enter or Ctrl-C ends it all with nothing of the run left."""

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


class RunCommand:
    """scripts/run.sh in a session of its own (as from a terminal), until Vaxo is connected."""

    def __init__(self, *args, display=None):
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "XAUTHORITY")}
        env.update(display or {})
        env["VAXO_RUN_NO_SETUP"] = "1"
        self.process = subprocess.Popen([str(RUN), *args], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.output = LineReader(self.process.stdout)
        try:
            self.output.wait_for(lambda line: line == "Vaxo: CONNECTION PROCESS COMPLETED", timeout=180)
            self.lines = self.output.snapshot()
            self.namespaces = self.line("Lab: ").split()[1:]
            self.folder = re.search(r"\(log: (/tmp/vaxo-test-[^/]+)/", "\n".join(self.lines)).group(1)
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
        assert f"Ending: {'Enter' if ending == 'Enter' else 'interrupted'}" in lines

        netns = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, timeout=10).stdout
        assert not [name for name in self.namespaces if re.search(rf"^{re.escape(name)}\b", netns, re.M)], netns
        assert not Path(self.folder).exists()
        assert not processes_naming(self.folder)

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

        run.end(ending)
        assert listeners(port) == []
    finally:
        run.kill()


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
