"""Crash reporting as the desktop program starts it: the handler program of the program folder,
a report written by the crashing process itself, uploaded to the lab's collector and removed
only once the collector acknowledged it, under a user id derived from the machine id."""

import hashlib
import hmac
import os
import queue
import resource
import secrets
import shutil
import signal
import subprocess
import threading
import time
import uuid
from pathlib import Path

import pytest

from conftest import Client
from vaxo_testing import BIN_DIR, TEST_BIN_DIR, bound

# The application id the client hashes the machine id with.
APPLICATION_ID = bytes.fromhex("394a5574b21248ad9fcf0bc66c2bd561")
# The bound for a report to reach the collector after the crash, on an idle machine.
DELIVERY_WAIT = bound(10)
EVENT_WAIT = bound(20)


def application_machine_id(machine_id):
    """What the client must send for this machine id: HMAC-SHA256 keyed with the id over the
    application id, cut to 128 bits and marked as a version 4 UUID."""
    digest = bytearray(hmac.new(bytes.fromhex(machine_id), APPLICATION_ID, hashlib.sha256).digest()[:16])
    digest[6] = (digest[6] & 0x0F) | 0x40
    digest[8] = (digest[8] & 0x3F) | 0x80
    return str(uuid.UUID(bytes=bytes(digest)))


def wait_for(condition, what, timeout=EVENT_WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f"no {what} within {timeout} s")


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class CrashClient(Client):
    """A client home with the collector's upload address, a system root with a machine id of its
    own, and a program folder with the crash probe (standing in for the desktop program) and,
    unless told otherwise, the handler program."""

    def __init__(self, lab, handler=True, machine_id=True):
        super().__init__(lab)
        settings = self.home / ".config" / "Vaxo Labs" / "VAXO Client.conf"
        settings.write_text(settings.read_text() + f"crashReportUploadAddress={lab['LAB_CRASH_UPLOAD_ADDRESS']}\n")
        self.program = self.top / "program"
        self.program.mkdir()
        shutil.copy2(TEST_BIN_DIR / "vaxo-crash-probe", self.program)
        if handler:
            shutil.copy2(BIN_DIR / "crashpad_handler", self.program)
        self.root = self.top / "root"
        (self.root / "etc").mkdir(parents=True)
        self.machine_id = secrets.token_hex(16) if machine_id else None
        if self.machine_id:
            (self.root / "etc" / "machine-id").write_text(self.machine_id + "\n")
        self.database = self.home / ".local" / "share" / "VAXO" / "coredumps"

    def env(self, **extra):
        env = super().env(VAXO_SYSTEM_ROOT=str(self.root), **extra)
        env.pop("XDG_DATA_HOME", None)
        return env

    def start(self, *options):
        return Probe(self, options)

    def pending(self):
        folder = self.database / "pending"
        return sorted(folder.iterdir()) if folder.exists() else []

    def handlers(self):
        """Running processes of this client's handler program."""
        image = str(self.program / "crashpad_handler")
        found = []
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    if os.readlink(entry / "exe") == image:
                        found.append(int(entry.name))
                except OSError:
                    pass
        return found

    def wait_for_handlers_to_end(self):
        wait_for(lambda: not self.handlers(), "end of the handler program")


class Probe:
    """The crash probe running in the lab's client namespace. Its first argument is a bare
    program name, as a shortcut may give it: the handler must still be found."""

    def __init__(self, client, options):
        self.stderr_path = client.top / f"probe-{time.monotonic_ns()}.err"
        self.lines = queue.Queue()
        self.stdout = []
        # `ip netns exec` and the shell each exec the next program: the pid is the probe's.
        command = client.lab.in_client("/bin/bash", "-c", 'exec -a Vaxo "$0" "$@"',
                                       client.program / "vaxo-crash-probe", *options)
        with open(self.stderr_path, "w") as stderr:
            self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=stderr, text=True,
                                            env=client.env(), cwd=client.top, preexec_fn=no_core_dump)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for_line(self, text):
        deadline = time.monotonic() + EVENT_WAIT
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            self.stdout.append(line)
            if line == text:
                return
        raise AssertionError(f"no line {text!r}; output so far: {self.stdout}\n{self.stderr()}")

    def wait(self):
        return self.process.wait(timeout=EVENT_WAIT)

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")


@pytest.fixture
def crash_side(lab):
    lab.scenario({})
    made = []

    def make(**options):
        client = CrashClient(lab, **options)
        made.append(client)
        return client

    yield make
    for client in made:
        for pid in client.handlers():
            os.kill(pid, signal.SIGKILL)
        client.close()


def assert_no_upload_address(lab, output):
    key, rest = lab["LAB_CRASH_UPLOAD_ADDRESS"].split("//")[1].split("@")
    host, project = rest.split("/")
    for part in (key, host, f"/api/{project}/"):
        assert part not in output


def reports_since(lab, mark):
    return lab.requests(mark, route="crash-report")


def header(report):
    fields = {}
    for line in report.split("frames:\n")[0].splitlines()[1:]:
        name, _, value = line.partition(": ")
        fields[name] = value
    return fields


def test_kill_segv_delivers_one_report_with_the_printed_user_id(lab, crash_side):
    client = crash_side()
    mark = lab.mark()
    probe = client.start()
    probe.wait_for_line("ready")
    [printed] = [line for line in probe.stdout if line.startswith("MachineGUID = ")]
    user = printed[len("MachineGUID = "):].rstrip(" ")
    assert user == application_machine_id(client.machine_id)
    assert printed == f"MachineGUID = {user} "

    os.kill(probe.process.pid, signal.SIGSEGV)
    assert probe.wait() == -signal.SIGSEGV
    wait_for(lambda: reports_since(lab, mark), "report at the collector", timeout=DELIVERY_WAIT)
    client.wait_for_handlers_to_end()

    [record] = reports_since(lab, mark)
    assert (record["method"], record["host"], record["path"]) == ("POST", "crash.vaxo.test", "/api/37/report")
    fields = header(record["body"])
    assert fields["user"] == user
    assert (fields["signal"], fields["pid"], fields["sender"]) == (
        str(signal.SIGSEGV), str(probe.process.pid), str(os.getpid()))
    assert (fields["release"], fields["environment"]) == ("2.0.0.4203", "development")
    # Removed once the collector acknowledged it.
    assert client.pending() == []

    # The machine's own id goes nowhere; the upload address appears in no output.
    raw = client.machine_id
    dashed = str(uuid.UUID(raw))
    output = "\n".join(probe.stdout) + probe.stderr()
    for secret in (raw, dashed):
        assert secret not in record["body"] and secret not in output
    assert_no_upload_address(lab, output)
    # Found from the program's own file, not from its first argument ("Vaxo").
    assert f">>> : {client.program}/crashpad_handler" in probe.stderr()


def test_an_unreadable_machine_id_gives_an_empty_user_id(lab, crash_side):
    client = crash_side(machine_id=False)
    mark = lab.mark()
    probe = client.start("--crash", "abort")
    assert probe.wait() == -signal.SIGABRT
    probe.wait_for_line("ready")
    assert "MachineGUID =  " in probe.stdout
    wait_for(lambda: reports_since(lab, mark), "report at the collector", timeout=DELIVERY_WAIT)
    assert header(reports_since(lab, mark)[0]["body"])["user"] == ""


def executable_mappings(report, program):
    ranges = []
    for line in report.split("modules:\n", 1)[1].splitlines():
        parts = line.split()
        if len(parts) >= 6 and parts[5] == program and "x" in parts[1]:
            start, end = (int(v, 16) for v in parts[0].split("-"))
            ranges.append((start, end))
    return ranges


@pytest.mark.parametrize("kind, sig", [
    ("null-write", signal.SIGSEGV), ("abort", signal.SIGABRT), ("divide", signal.SIGFPE),
    ("trap", signal.SIGILL), ("truncated-map", signal.SIGBUS), ("stack-overflow", signal.SIGSEGV),
    ("thread", signal.SIGSEGV),
])
def test_every_fatal_signal_leaves_one_report_and_still_ends_the_program(lab, crash_side, kind, sig):
    client = crash_side()
    mark = lab.mark()
    probe = client.start("--crash", kind)
    # The default action still ends the program, after the report.
    assert probe.wait() == -sig
    wait_for(lambda: reports_since(lab, mark), "report at the collector", timeout=DELIVERY_WAIT)
    client.wait_for_handlers_to_end()
    [record] = reports_since(lab, mark)
    report = record["body"]
    fields = header(report)
    assert fields["signal"] == str(sig)
    if kind == "thread":
        assert fields["thread"] != fields["pid"]
    if kind not in ("abort",):
        assert "address" in fields
    # The stack is the crash's own: frames inside the crashed program's code.
    frames = [int(line, 16) for line in report.split("frames:\n", 1)[1].split("modules:\n", 1)[0].split()]
    code = executable_mappings(report, str(client.program / "vaxo-crash-probe"))
    assert code and any(start <= frame < end for frame in frames for start, end in code), report[:2000]
    assert client.pending() == []


def test_without_the_handler_program_the_program_runs_and_prints_no_id(crash_side):
    client = crash_side(handler=False)
    probe = client.start()
    probe.wait_for_line("ready")
    assert not [line for line in probe.stdout if "MachineGUID" in line]
    os.kill(probe.process.pid, signal.SIGSEGV)
    assert probe.wait() == -signal.SIGSEGV
    # No crash handler was installed: nothing was written.
    assert not client.database.exists()


@pytest.mark.parametrize("answer", [
    {"status": 500, "json": {"error": "busy"}},
    {"status": 200, "json": {"accepted": True}},
    {"status": 401, "json": {"id": "x"}},
    {"close": True},
], ids=["server-error", "no-id", "refused", "closed"])
def test_a_report_stays_until_the_collector_acknowledges_it(lab, crash_side, answer):
    client = crash_side()
    lab.scenario({"crash-report": answer})
    mark = lab.mark()
    probe = client.start("--crash", "null-write")
    assert probe.wait() == -signal.SIGSEGV
    wait_for(lambda: reports_since(lab, mark), "upload attempt", timeout=DELIVERY_WAIT)
    client.wait_for_handlers_to_end()
    # Sent once: a new connection that closes unanswered is the collector's answer (the network
    # layer sent the report four times in a few milliseconds).
    assert len(reports_since(lab, mark)) == 1
    [kept] = client.pending()
    sent = kept.read_text(errors="surrogateescape")
    # The failure is told without the upload address, not even its host.
    assert "kept for a later run" in probe.stderr()
    assert_no_upload_address(lab, probe.stderr())

    # The next start sends it at once; a clean quit adds nothing of its own.
    lab.scenario({})
    mark = lab.mark()
    probe = client.start("--quit")
    assert probe.wait() == 0
    wait_for(lambda: reports_since(lab, mark), "upload of the kept report", timeout=DELIVERY_WAIT)
    client.wait_for_handlers_to_end()
    [record] = reports_since(lab, mark)
    assert record["body"] == sent
    assert client.pending() == []


def test_a_report_whose_kept_connection_closes_unanswered_goes_once_more_on_a_new_one(lab, crash_side):
    client = crash_side()
    lab.scenario({"crash-report": {"status": 503}})
    for _ in range(2):
        probe = client.start("--crash", "null-write")
        assert probe.wait() == -signal.SIGSEGV
        client.wait_for_handlers_to_end()
    assert len(client.pending()) == 2
    # The first report is acknowledged on a connection the collector keeps open; the second goes
    # there and the collector closes it unanswered, as it does every connection after.
    lab.scenario({"crash-report": [{"default": True}, {"close": True}]})
    mark = lab.mark()
    probe = client.start("--quit")
    assert probe.wait() == 0
    wait_for(lambda: reports_since(lab, mark), "upload of the kept reports", timeout=DELIVERY_WAIT)
    client.wait_for_handlers_to_end()
    first, *second = reports_since(lab, mark)
    assert [record["body"] for record in second] == [second[0]["body"]] * 2
    assert first["body"] != second[0]["body"]
    [kept] = client.pending()
    assert kept.read_text(errors="surrogateescape") == second[0]["body"]


def test_two_handler_programs_send_a_report_only_once(lab, crash_side):
    client = crash_side()
    lab.scenario({"crash-report": {"status": 503}})
    probe = client.start("--crash", "null-write")
    assert probe.wait() == -signal.SIGSEGV
    client.wait_for_handlers_to_end()
    assert len(client.pending()) == 1
    # A slow collector keeps the first handler's upload open while the second one looks.
    lab.scenario({"crash-report": {"delay": 1, "json": {"id": "slow"}}})
    mark = lab.mark()

    # Two handlers of two client starts find the same pending report at the same time.
    address = (lab["LAB_CRASH_UPLOAD_ADDRESS"] + "\n").encode()
    command = client.lab.in_client(client.program / "crashpad_handler", "--database", client.database)
    handlers = [subprocess.Popen(command, stdin=subprocess.PIPE, stderr=subprocess.PIPE, env=client.env())
                for _ in range(2)]
    for handler in handlers:
        handler.stdin.write(address)
        handler.stdin.close()
    for handler in handlers:
        assert handler.wait(timeout=EVENT_WAIT) == 0, handler.stderr.read()
    assert len(reports_since(lab, mark)) == 1
    assert client.pending() == []
