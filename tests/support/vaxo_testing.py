"""Helpers for program tests: a throw-away system root, a program folder staged from the
build, the service running in the console, and scriptable pipe clients."""

import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

# A WireGuard key pair of the right form for configurations the service must accept (never used on a link).
WG_PRIVATE_KEY = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="
WG_PUBLIC_KEY = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="

BUILD_DIR = Path(os.environ.get("VAXO_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
BIN_DIR = BUILD_DIR / "bin"
TEST_BIN_DIR = BUILD_DIR / "test-bin"

# A test bounds a wait for an event (a line, a reply, a file, a program's end) by what an idle
# machine needs with a good margin; the helpers stretch that bound by SLOWDOWN, to at most
# LONGEST_WAIT (a longer bound given stays). A machine shared with other builds (load 25 to 110 on
# 8 cores) may take many times as long to start a program or to schedule a reply, and a wait ends
# with its event, so a long bound costs nothing when things go right; what has not come within two
# minutes there is not coming, and the test's own time limit must leave room to say which wait
# failed. Product timers are not stretched: a stand-in that must answer within one answers at once
# instead. Nor is a window for something that must not happen (`stays_false`).
SLOWDOWN = float(os.environ.get("VAXO_TEST_SLOWDOWN", "6"))
LONGEST_WAIT = 20.0 * SLOWDOWN


def bound(seconds):
    """The bound of a wait for an event that an idle machine sees well within `seconds`."""
    return max(seconds, min(seconds * SLOWDOWN, LONGEST_WAIT))


def stays_false(check, seconds):
    """Whether `check` stays false for the whole window of `seconds` (not stretched)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return False
        time.sleep(0.02)
    return not check()


# wireguard-go and wg keep and look for WireGuard's control sockets in this one folder, which every
# network namespace shares: two runs that both make a link of the same name (wg-vaxo) would reach
# each other's device there.
WIREGUARD_SOCKET_FOLDER = "/var/run/wireguard"
_BIND_WIREGUARD_FOLDER = f'mkdir -p {WIREGUARD_SOCKET_FOLDER} && mount --bind "$0" {WIREGUARD_SOCKET_FOLDER} && exec "$@"'


def private_wireguard_folder(folder):
    """The argument vector that runs a command (appended to it) in a mount namespace of its own
    where `folder` stands in for the machine's WireGuard socket folder. What the command starts
    inherits the view; other commands given the same folder share it. Needs root."""
    return ["/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c", _BIND_WIREGUARD_FOLDER,
            str(folder)]


class Workspace:
    """A temp folder holding a system root and a program folder.

    The service accepts clients only when their program file lies in its own program folder, so
    tests copy the service and their client programs side by side into `program`.

    What the service and its children keep outside the system root is the workspace's own too:
    the account's folders (`service_home`: wg-pilot's configuration copy lands in its
    configuration folder) and the WireGuard socket folder (`wireguard_run`), so that two test
    services, or a test and a run, never meet there."""

    def __init__(self, programs=("vaxo-daemon",), test_programs=("pipe-probe",)):
        self.top = Path(tempfile.mkdtemp(prefix="vaxo-test-"))
        self.root = self.top / "root"
        self.program = self.top / "program"
        self.service_home = self.top / "service-home"
        self.wireguard_run = self.top / "wireguard"
        self.root.mkdir()
        self.program.mkdir()
        self.service_home.mkdir(mode=0o700)
        self.wireguard_run.mkdir(mode=0o755)
        for name in programs:
            self.add_program(BIN_DIR / name)
        for name in test_programs:
            self.add_program(TEST_BIN_DIR / name)

    def add_program(self, source, name=None):
        target = self.program / (name or Path(source).name)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)
        return target

    def add_script(self, relative, text, mode=0o755):
        target = self.program / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)
        target.chmod(mode)
        return target

    @property
    def env(self):
        env = dict(os.environ)
        env["VAXO_SYSTEM_ROOT"] = str(self.root)
        return env

    @property
    def service_env(self):
        """The environment of the service and of the programs it starts: `env`, with the
        workspace's own home and configuration folder."""
        return dict(self.env, HOME=str(self.service_home), XDG_CONFIG_HOME=str(self.service_home / ".config"))

    def private_run(self):
        """The argument vector prefix that gives a command the service's WireGuard socket folder."""
        return private_wireguard_folder(self.wireguard_run)

    @property
    def log_dir(self):
        return self.root / "var/lib/VAXO/log"

    @property
    def socket(self):
        return self.root / "run/vaxo.sock"

    def cleanup(self):
        shutil.rmtree(self.top, ignore_errors=True)


class LineReader:
    """Collects a process's output lines on a thread so tests can wait for them."""

    def __init__(self, stream):
        self.lines = []
        self._queue = queue.Queue()
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self._thread.start()

    def _pump(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._lock:
                self.lines.append(line)
            self._queue.put(line)
        self._queue.put(None)

    def snapshot(self):
        with self._lock:
            return list(self.lines)

    def finish(self, timeout=5.0):
        """Waits until the stream has ended (the writer has exited) and every line is in."""
        self._thread.join(bound(timeout))

    def wait_for(self, predicate, timeout=10.0, start=0):
        """Waits for a line (from index `start`) that satisfies `predicate`; returns its index.
        `timeout` is stretched by SLOWDOWN."""
        limit = bound(timeout)
        deadline = time.monotonic() + limit
        while True:
            lines = self.snapshot()
            for index in range(start, len(lines)):
                if predicate(lines[index]):
                    return index
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                tail = [line if len(line) < 300 else line[:300] + "..." for line in lines[-40:]]
                raise AssertionError(f"no matching line within {limit}s; got:\n" + "\n".join(tail))
            try:
                self._queue.get(timeout=min(remaining, 0.05))
            except queue.Empty:
                pass


def message_of(log_line):
    """The message part of a service log line "[time][severity]:  message"."""
    match = re.match(r"^\[[^\]]*\]\[[a-z]+\]:  (.*)$", log_line)
    return match.group(1) if match else None


class Daemon:
    """The service in console mode, from the workspace's program folder."""

    def __init__(self, workspace, args=("--console",), prefix=()):
        """`prefix` runs the service through another program, e.g. ("ip", "netns", "exec", name).
        The service runs with the workspace's own home and WireGuard socket folder."""
        self.workspace = workspace
        # A session of its own, as a system service has: a terminal's Ctrl-C meant for a run
        # that started it reaches the run's programs, not the service and the tunnels it runs.
        self.process = subprocess.Popen([*prefix, *workspace.private_run(), str(workspace.program / "vaxo-daemon"),
                                         *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=workspace.service_env, start_new_session=True)
        self.output = LineReader(self.process.stdout)

    def messages(self):
        return [m for m in (message_of(line) for line in self.output.snapshot()) if m is not None]

    def wait_message(self, text, timeout=10.0, start=0):
        """Waits for a log message equal to `text` (or matching a compiled regex)."""
        if isinstance(text, re.Pattern):
            check = lambda m: m is not None and text.search(m)
        else:
            check = lambda m: m == text
        return self.output.wait_for(lambda line: check(message_of(line)), timeout, start)

    def wait_listening(self, timeout=10.0, start=0):
        """Waits for the line the service writes before it makes its socket, then for the socket
        to listen, so that a client started next is not refused."""
        index = self.wait_message(f"Waiting for client connection on '{self.workspace.socket}'", timeout, start)
        if not holds_within(self.listens, timeout):
            raise AssertionError(f"'{self.workspace.socket}' not listening within {bound(timeout)}s")
        return index

    def listens(self):
        """Whether a socket listens on the workspace's path in the service's network namespace
        (seen without connecting, which the service would count as a client)."""
        accepting = 0x10000
        try:
            rows = Path(f"/proc/{self.process.pid}/net/unix").read_text().splitlines()[1:]
        except OSError:
            return False
        # Num RefCount Protocol Flags Type St Inode Path
        fields = (row.split(None, 7) for row in rows)
        return any(len(f) == 8 and int(f[3], 16) & accepting and f[7] == str(self.workspace.socket) for f in fields)

    def wait(self, timeout=5.0):
        """The exit status, once the service has ended and all its output is read."""
        status = self.process.wait(timeout=bound(timeout))
        self.output.finish()
        return status

    def stop(self, sig=signal.SIGINT, timeout=5.0):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class ScriptedProgram:
    """A program driven line by line on its standard input, its output collected as lines."""

    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env)
        self.output = LineReader(self.process.stdout)

    def command(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def close(self, timeout=5.0, last_command=None):
        """Ends the input (after `last_command`, when given) and waits for the program."""
        if self.process.poll() is None:
            try:
                if last_command:
                    self.command(last_command)
                self.process.stdin.close()
            except (BrokenPipeError, OSError):
                pass
            try:
                self.process.wait(timeout=bound(timeout))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.finish()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class StampedProgram(ScriptedProgram):
    """A test driver whose output lines are "<ms> <kind> <text>" (tests/support/driver/driver_io.h);
    Qt's messages come as kind "log:<type>"."""

    def mark(self):
        return len(self.output.snapshot())

    def entries(self, start=0):
        """(ms, kind, text) of every output line from index `start`."""
        result = []
        for line in self.output.snapshot()[start:]:
            ms, kind, text = (line.split(" ", 2) + ["", ""])[:3]
            result.append((int(ms) if ms.isdigit() else -1, kind, text))
        return result

    def texts(self, kind, start=0):
        return [text for _, k, text in self.entries(start) if k == kind]

    def logs(self, start=0):
        return [text for _, kind, text in self.entries(start) if kind.startswith("log:")]

    def wait_line(self, kind, text=None, timeout=10.0, start=0):
        """Index of the first line from `start` of `kind` ("log:" for any log line) whose text
        equals `text` (or passes it, when callable; any text when None)."""
        def matches(line):
            parts = (line.split(" ", 2) + ["", ""])[:3]
            if parts[1] != kind and not (kind == "log:" and parts[1].startswith("log:")):
                return False
            return text is None or (text(parts[2]) if callable(text) else parts[2] == text)
        return self.output.wait_for(matches, timeout, start)


class Probe(ScriptedProgram):
    """A pipe client (the pipe-probe program) started from a given folder."""

    def __init__(self, workspace, program=None, prefix=()):
        """`prefix` runs the probe through another program, e.g. setpriv for another user."""
        program = program or workspace.program / "pipe-probe"
        super().__init__([*prefix, str(program), str(workspace.socket)], workspace.env)

    def send(self, text):
        self.command("send " + text)

    def replies(self):
        return [line[2:] for line in self.output.snapshot() if line.startswith("< ")]

    def wait_line(self, text, timeout=10.0):
        return self.output.wait_for(lambda line: line == text, timeout)

    def wait_reply(self, text, timeout=10.0):
        return self.wait_line("< " + text, timeout)

    def reconnect(self, daemon, timeout=10.0):
        """Connects again, as the program does after a lost link: the service makes its pipe anew
        after each client, and a try before that is refused and repeated."""
        deadline = time.monotonic() + bound(timeout)
        while True:
            line = len(self.output.snapshot())
            start = len(daemon.output.snapshot())
            self.command("connect")
            if self.served(daemon, line, start, timeout):
                return
            if time.monotonic() > deadline:
                raise AssertionError("could not connect to the service again")
            time.sleep(0.05)

    def served(self, daemon, line, start, timeout):
        """Whether the service took the connection the probe tried last: the probe tells how it
        went from its output line `line` on, the service from its log line `start` on."""
        index = self.output.wait_for(lambda l: l.startswith("connect"), timeout, line)
        if not self.output.snapshot()[index].startswith("connected"):
            return False
        daemon.wait_message("Client connected, starting processing.", timeout, start)
        return True


def connect_probe(workspace, daemon, timeout=10.0, program=None, prefix=()):
    """A probe connected and accepted by the service (retrying while the pipe is busy)."""
    deadline = time.monotonic() + bound(timeout)
    while True:
        start = len(daemon.output.snapshot())
        probe = Probe(workspace, program, prefix)
        if probe.served(daemon, 0, start, timeout):
            return probe
        probe.close()
        if time.monotonic() > deadline:
            raise AssertionError("could not connect to the service")
        time.sleep(0.05)


def process_records(workspace, kind):
    """{pid: record folder} of the processes of `kind` ("openvpn", "wg-pilot") the service has
    recorded; a record not yet naming its process is left out."""
    folder = workspace.root / "run/vaxo-daemon/processes" / kind
    found = {}
    for record in (sorted(folder.iterdir()) if folder.exists() else []):
        try:
            pid = int((record / "process").read_text().split()[0])
        except (OSError, IndexError, ValueError):
            continue
        found[pid] = record
    return found


def process_alive(pid):
    """Whether `pid` runs (a zombie has ended)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


def in_order(messages, expected):
    """Whether `expected` appears in `messages` in this order, with anything between."""
    position = 0
    for message in messages:
        if position < len(expected) and message == expected[position]:
            position += 1
    return position == len(expected)


def holds_within(check, timeout=10.0, step=0.02):
    """Polls `check` until it holds or `timeout` (stretched by SLOWDOWN) has passed, for state
    with no event to wait on (a process gone, a file's contents); returns its last result."""
    deadline = time.monotonic() + bound(timeout)
    while True:
        result = check()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(step)


def wait_until(check, timeout=10.0, what="condition"):
    """`holds_within`, failing the test when `check` does not come to hold."""
    if not holds_within(check, timeout):
        raise AssertionError(f"{what} not reached within {bound(timeout)}s")
