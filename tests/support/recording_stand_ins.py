"""Recording stand-ins: small programs placed in a staged program folder that append what they
were started with (argument vector, pid, parent, user, open descriptors, signal mask and ignored
signals, the bytes of the files they were handed) as one JSON line to a record file, and then behave as the test says (exit code,
how long to run)."""

import contextlib
import json
import os
from pathlib import Path

from vaxo_testing import Daemon, holds_within

RECORDER = r'''#!/usr/bin/python3
import json, os, sys, time
RECORD = {record!r}
CONTROL = {control!r}
NAME = {name!r}
control = {{}}
try:
    control = json.load(open(CONTROL)).get(NAME, {{}})
except (OSError, ValueError):
    pass
if control.get("sleep") or control.get("wait_fifo"):
    # A program that may outlive the service must not hold the service's console open.
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    os.dup2(quiet, 2)
if control.get("wait_fifo"):
    # Holds off looking at anything until the test writes to the FIFO.
    open(control["wait_fifo"]).read()
fds = {{}}
for fd in os.listdir("/proc/self/fd"):
    try:
        fds[fd] = os.readlink("/proc/self/fd/" + fd)
    except OSError:
        pass
files = {{}}
for arg in sys.argv[1:]:
    if arg.startswith("/") and not arg.startswith("/dev/"):
        try:
            if os.path.isfile(arg):
                files[arg] = open(arg, encoding="utf-8", errors="replace").read()
            elif not os.path.exists(arg) and os.path.isdir(os.path.dirname(arg) or "/"):
                files[arg] = "missing"
        except OSError as error:
            files[arg] = "unreadable: " + str(error)
if control.get("write_fd") is not None:
    os.write(int(control["write_fd"]), b"written through the handed descriptor\n")
# The signal state the program was started with (Python itself only ignores SIGPIPE and SIGXFSZ).
status = dict(line.split(":", 1) for line in open("/proc/self/status").read().splitlines() if ":" in line)
signals = {{"blocked": int(status["SigBlk"], 16), "ignored": int(status["SigIgn"], 16)}}
entry = {{"name": NAME, "argv": sys.argv[1:], "pid": os.getpid(), "ppid": os.getppid(),
          "uid": os.getuid(), "fds": fds, "files": files, "signals": signals}}
with open(RECORD, "a") as out:
    out.write(json.dumps(entry) + "\n")
time.sleep(float(control.get("sleep", 0)))
sys.exit(int(control.get("exit", 0)))
'''


class Recorder:
    """Puts recording stand-ins into a workspace's program folder and reads their records."""

    def __init__(self, workspace):
        self.workspace = workspace
        self.record = workspace.top / "records.jsonl"
        self.control_file = workspace.top / "control.json"
        self.controls = {}
        self._write_control()

    def add(self, relative, name=None):
        """A stand-in at `relative` (e.g. "shutwall", "openvpn/x64/bin/openvpn")."""
        name = name or Path(relative).name
        text = RECORDER.format(record=str(self.record), control=str(self.control_file), name=name)
        return self.workspace.add_script(relative, text)

    def control(self, name, **settings):
        """How the stand-in `name` behaves from now on: exit=<code>, sleep=<seconds>, write_fd=<n>,
        wait_fifo=<path> (reads nothing, not even its arguments' files, before the FIFO is written)."""
        self.controls[name] = settings
        self._write_control()

    def _write_control(self):
        self.control_file.write_text(json.dumps(self.controls))
        os.chmod(self.control_file, 0o644)

    def clear(self):
        self.record.unlink(missing_ok=True)

    def entries(self, name=None):
        if not self.record.exists():
            return []
        result = [json.loads(line) for line in self.record.read_text().splitlines() if line.strip()]
        return [e for e in result if name is None or e["name"] == name]

    def wait_entries(self, count, name=None, timeout=10.0):
        """The records once there are `count` of them; `timeout` is stretched by SLOWDOWN."""
        if not holds_within(lambda: len(self.entries(name)) >= count, timeout):
            raise AssertionError(f"expected {count} records of {name}, got {self.entries(name)}")
        return self.entries(name)


@contextlib.contextmanager
def serving_daemon(workspace, recorder, prefix=()):
    """The service, listening, with the start-up reset of the kill switch (a recording
    "shutwall" stand-in is expected) done and cleared from the records."""
    with Daemon(workspace, prefix=prefix) as daemon:
        daemon.wait_listening()
        recorder.wait_entries(1, "shutwall")
        recorder.clear()
        yield daemon
