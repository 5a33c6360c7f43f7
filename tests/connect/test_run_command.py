"""The README's run command on a machine without a display: `scripts/run.sh` brings up a lab of
its own, `Vaxo` connects in it on a private display that x11vnc serves to this machine only, and
Enter or Ctrl-C ends it all with nothing of the run left behind."""

import os
import re
import signal
import socket
import subprocess
from pathlib import Path

import pytest

from vaxo_testing import LineReader

RUN = Path(__file__).resolve().parents[2] / "scripts" / "run.sh"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rfb_handshake(port):
    """The server's greeting, and the security types it offers a 3.8 viewer."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        greeting = s.recv(12)
        s.sendall(b"RFB 003.008\n")
        count = s.recv(1)[0]
        types = list(s.recv(count)) if count else []
    return greeting, types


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


@pytest.mark.parametrize("ending", ["Enter", "Ctrl-C"])
def test_run_command_connects_vaxo_on_a_private_display_served_over_vnc(ending):
    port = free_port()
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "XAUTHORITY")}
    env["VAXO_RUN_NO_SETUP"] = "1"
    run = subprocess.Popen([str(RUN), "--vnc-port", str(port)], env=env, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    output = LineReader(run.stdout)
    try:
        output.wait_for(lambda line: line == "Vaxo: CONNECTION PROCESS COMPLETED", timeout=180)
        lines = output.snapshot()
        namespaces = next(line for line in lines if line.startswith("Lab: ")).split()[1:]
        folder = re.search(r"\(log: (/tmp/vaxo-test-[^/]+)/", "\n".join(lines)).group(1)
        assert any(line.startswith(f"VNC: 127.0.0.1:{port} ") and " password " in line for line in lines), lines

        greeting, security = rfb_handshake(port)
        assert re.fullmatch(rb"RFB 003\.00[378]\n", greeting), greeting
        assert security == [2], security  # the VNC password, never none
        assert listeners(port) == [f"127.0.0.1:{port}"]
        assert processes_naming(folder)

        if ending == "Enter":
            run.stdin.write(b"\n")
            run.stdin.flush()
        else:
            # The terminal's Ctrl-C reaches every process of the foreground group.
            os.killpg(run.pid, signal.SIGINT)
        assert run.wait(timeout=180) == 0
        output.finish()
        assert output.snapshot()[-1] == "Lab down.", output.snapshot()
        assert f"Ending: {'Enter' if ending == 'Enter' else 'interrupted'}" in output.snapshot()

        netns = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, timeout=10).stdout
        assert not [name for name in namespaces if re.search(rf"^{re.escape(name)}\b", netns, re.M)], netns
        assert not Path(folder).exists()
        assert not processes_naming(folder)
        assert listeners(port) == []
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGINT)
            try:
                run.wait(timeout=120)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
