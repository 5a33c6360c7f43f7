"""`startvaxo openvpn` and `killvaxo openvpn` with Debian's OpenVPN 2.6: the checks on the user's
files, the root-only copies, the log opened with the user's rights, and ending only the
service's own OpenVPN. Each test runs the service in a network namespace of its own, so the
management port [::1]:7505 is private to it."""

import os
import re
import signal
import stat
import subprocess
import time
from pathlib import Path

import pytest

from conftest import client_config
from recording_stand_ins import Recorder, serving_daemon
from vaxo_testing import BIN_DIR, Daemon, Workspace, connect_probe, process_alive, process_records, wait_until

NOBODY = 65534

LISTENER = r'''
import socket, sys
server = socket.socket(socket.AF_INET6)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("::1", 7505))
server.listen(4)
print("listening", flush=True)
client, _ = server.accept()
client.settimeout(10)
received = b""
while b"ENTER PASSWORD:" not in received:
    data = client.recv(100)
    if not data:
        break
    received += data
print("got " + received.decode(), flush=True)
sys.stdin.readline()
client.close()
print("closed", flush=True)
'''


@pytest.fixture
def namespace():
    name = f"vaxo-cmd-{os.getpid()}"
    subprocess.run(["ip", "netns", "add", name], check=True)
    try:
        subprocess.run(["ip", "-n", name, "link", "set", "lo", "up"], check=True)
        yield name
    finally:
        # Whatever still runs in the namespace goes with it.
        pids = subprocess.run(["ip", "netns", "pids", name], capture_output=True, text=True).stdout.split()
        for pid in pids:
            try:
                os.kill(int(pid), signal.SIGKILL)
            except (ProcessLookupError, ValueError):
                pass
        subprocess.run(["ip", "netns", "del", name])


@pytest.fixture
def workspace():
    ws = Workspace(programs=("vaxo-daemon", "taskkill"))
    for arch in ("x64", "x86"):
        ws.add_program(BIN_DIR / "openvpn" / arch / "bin" / "openvpn", f"openvpn/{arch}/bin/openvpn")
    # Another user reaches the service's socket and its own program copy.
    for folder in (ws.top, ws.root, ws.program):
        folder.chmod(0o755)
    yield ws
    ws.cleanup()


@pytest.fixture
def recorder(workspace):
    rec = Recorder(workspace)
    rec.add("shutwall")
    return rec


class Listener:
    def __init__(self, namespace):
        self.process = subprocess.Popen(["ip", "netns", "exec", namespace, "/usr/bin/python3", "-c", LISTENER],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "listening"

    def received(self):
        return self.process.stdout.readline().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.write("close\n")
            self.process.stdin.flush()
            assert self.process.stdout.readline().strip() == "closed"
        self.process.wait(timeout=5)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def listener(namespace):
    made = []

    def make():
        made.append(Listener(namespace))
        return made[-1]

    yield make
    for item in made:
        item.kill()


@pytest.fixture
def daemon(workspace, recorder, namespace):
    with serving_daemon(workspace, recorder, prefix=("ip", "netns", "exec", namespace)) as d:
        yield d


def config_folder(workspace):
    return workspace.root / "var/lib/VAXO/config"


def user_file(workspace, name, text, uid=0):
    path = config_folder(workspace) / name
    path.write_text(text)
    os.chown(path, uid, uid)
    path.chmod(0o600)
    return path


def recorded_openvpn(workspace):
    return sorted(process_records(workspace, "openvpn"))


def cmdline(pid):
    return Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]


def start_openvpn(workspace, daemon, probe, ca_pem, number, log):
    config = user_file(workspace, "vpn.ovpn", client_config(ca_pem))
    password = user_file(workspace, "management.pw", "management-secret\n")
    probe.send(f"{number},startvaxo openvpn \"{config}\" \"{password}\" \"{log}\"")
    probe.wait_reply(f"{number},openvpn::STARTED::status::0")
    # Recorded before its STARTED reply.
    (pid,) = recorded_openvpn(workspace)
    return pid, config


def test_openvpn_reaches_the_management_listener_and_ends_with_it(workspace, daemon, listener, ca_pem):
    management = listener()
    log = workspace.top / "openvpn.log"
    with connect_probe(workspace, daemon) as probe:
        pid, config = start_openvpn(workspace, daemon, probe, ca_pem, 1, log)
        assert management.received() == "got ENTER PASSWORD:"

        args = [a.decode() for a in cmdline(pid)]
        copy, password_copy = args[6], args[10]
        assert args == ["/usr/sbin/openvpn", "--ignore-unknown-option", "dhcp-renew", "block-outside-dns",
                        "windows-driver", "--config", copy, "--management", "::1", "7505", password_copy,
                        "--management-query-passwords", "--management-client", "--management-hold",
                        "--log-append", "/dev/fd/3"]
        # OpenVPN reads root-only copies of exactly the checked bytes, kept with its process record.
        copies = Path(copy).parent
        assert copies.parent == process_records(workspace, "openvpn")[pid]
        assert stat.S_IMODE(os.stat(copies).st_mode) == 0o700
        assert stat.S_IMODE(os.stat(copies.parent).st_mode) == 0o700
        assert stat.S_IMODE(os.stat(copy).st_mode) == 0o600
        assert Path(copy).read_text() == config.read_text()
        assert Path(password_copy).read_text() == "management-secret\n"

        management.close()
        probe.wait_reply("1,openvpn::FINISHED::status::0")
        assert probe.replies() == ["1,openvpn::STARTED::status::0", "1,openvpn::FINISHED::status::0"]
    assert "OpenVPN 2.6" in log.read_text()
    assert not copies.parent.exists()
    assert recorded_openvpn(workspace) == []
    # The secret never reaches the service log.
    assert not any("management-secret" in m for m in daemon.messages())


def test_killvaxo_ends_the_services_openvpn_and_no_other(workspace, daemon, listener, namespace, ca_pem):
    listener()
    outside = subprocess.Popen(["ip", "netns", "exec", namespace, "/usr/sbin/openvpn", "--dev", "null",
                                "--management", "127.0.0.1", "7506", "--management-hold", "--verb", "0"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with connect_probe(workspace, daemon) as probe:
            pid, _ = start_openvpn(workspace, daemon, probe, ca_pem, 1, workspace.top / "openvpn.log")
            probe.send("2,killvaxo openvpn")
            probe.wait_reply("2,killvaxo::FINISHED::status::0")
            probe.wait_reply("1,openvpn::FINISHED::status::137")
            assert not process_alive(pid)
            assert outside.poll() is None and process_alive(outside.pid)
            # With none left, a second kill finds nothing and succeeds.
            probe.send("3,killvaxo openvpn")
            probe.wait_reply("3,killvaxo::FINISHED::status::0")
        assert outside.poll() is None
    finally:
        outside.kill()
        outside.wait()


def test_killvaxo_ends_an_openvpn_left_by_an_earlier_run(workspace, recorder, namespace, listener, ca_pem):
    management = listener()
    with Daemon(workspace, prefix=("ip", "netns", "exec", namespace)) as first:
        first.wait_listening()
        with connect_probe(workspace, first) as probe:
            pid, _ = start_openvpn(workspace, first, probe, ca_pem, 1, workspace.top / "openvpn.log")
        record = process_records(workspace, "openvpn")[pid]
        copies = [f for f in record.rglob("*") if f.is_file() and f.name != "process"]
        assert sorted(c.name for c in copies) == ["management.pw", "vpn.ovpn"]
        first.wait_message("VaxoServer: Starting I/O")
        assert first.stop() == 0
    # The service's children outlive it, and so do the files they read, however late.
    assert all(c.exists() for c in copies)
    assert management.received() == "got ENTER PASSWORD:"
    assert process_alive(pid)
    assert recorded_openvpn(workspace) == [pid]

    with Daemon(workspace, prefix=("ip", "netns", "exec", namespace)) as second:
        second.wait_listening()
        # Still running: its record and files stay.
        assert all(c.exists() for c in copies)
        with connect_probe(workspace, second) as probe:
            probe.send("5,killvaxo openvpn")
            probe.wait_reply("5,killvaxo::FINISHED::status::0")
        wait_until(lambda: not process_alive(pid))
        # Gone with its process, files and all.
        assert not record.exists()
    assert recorded_openvpn(workspace) == []


def refused_cases(workspace, ca_pem):
    """(name, config path, password path, log path) that must be refused for a root requester."""
    good = user_file(workspace, "good.ovpn", client_config(ca_pem))
    password = user_file(workspace, "pw", "x\n")
    log = workspace.top / "openvpn.log"
    cases = []
    for name, extra in [("up", "up /bin/sh\n"), ("script-security", "script-security 2\n"),
                        ("dashed", "--route-up /bin/sh\n"), ("quoted", "\"down\" /bin/sh\n"),
                        ("setenv opt", "setenv opt plugin /tmp/evil.so\n"), ("log", "log /etc/passwd\n"),
                        ("in connection block", "<connection>\nremote 192.0.2.2\nup /bin/sh\n</connection>\n"),
                        ("plugin", "plugin /tmp/x.so\n"), ("config", "config /etc/openvpn/other.conf\n")]:
        cases.append((name, user_file(workspace, f"{name.replace(' ', '-')}.ovpn", client_config(ca_pem, extra)),
                      password, log))
    link = config_folder(workspace) / "shadow.ovpn"
    link.symlink_to("/etc/shadow")
    cases.append(("symlink", link, password, log))
    cases.append(("another user's file", user_file(workspace, "theirs.ovpn", client_config(ca_pem), NOBODY),
                  password, log))
    cases.append(("outside the folder", Path("/etc/hostname"), password, log))
    cases.append(("relative path", Path("good.ovpn"), password, log))
    cases.append(("password of another user", good, user_file(workspace, "pw2", "x\n", NOBODY), log))
    cases.append(("log is a directory", good, password, workspace.top))
    return cases


def test_unsafe_configurations_are_refused_without_starting_anything(workspace, daemon, listener, ca_pem):
    management = listener()
    with connect_probe(workspace, daemon) as probe:
        for number, (name, config, password, log) in enumerate(refused_cases(workspace, ca_pem), start=1):
            start = len(daemon.output.snapshot())
            probe.send(f"{number},startvaxo openvpn \"{config}\" \"{password}\" \"{log}\"")
            daemon.wait_message(starts_with("Startvaxo: File check failed, skipping: "), start=start)
        time.sleep(0.2)
        assert probe.replies() == []
    assert recorded_openvpn(workspace) == []
    assert management.process.poll() is None
    assert not (workspace.top / "openvpn.log").exists()


def starts_with(prefix):
    return re.compile("^" + re.escape(prefix))


def as_nobody():
    return ("setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups")


@pytest.fixture
def hidden_folder(workspace):
    """(pid, folder): a folder that only a root process in a mount namespace of its own sees,
    as a tmpfs where anyone may create files."""
    folder = workspace.top / "hidden"
    folder.mkdir()
    holder = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               f"mount -t tmpfs -o mode=1777 vaxo-hidden {folder} && echo ready && exec sleep 600"],
                              stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "ready"
        yield holder.pid, folder
    finally:
        holder.kill()
        holder.wait()


def test_another_user_gets_a_log_opened_with_their_rights(workspace, recorder, daemon, hidden_folder, ca_pem):
    stand_in = recorder.add("openvpn/x64/bin/openvpn", "openvpn")
    (workspace.program / "openvpn/x86/bin/openvpn").unlink()
    recorder.add("openvpn/x86/bin/openvpn", "openvpn")
    recorder.control("openvpn", write_fd=3)
    assert stand_in.exists()
    theirs = workspace.top / "home"
    theirs.mkdir()
    os.chown(theirs, NOBODY, NOBODY)
    config = user_file(workspace, "vpn.ovpn", client_config(ca_pem), NOBODY)
    password = user_file(workspace, "pw", "x\n", NOBODY)
    rootfile = workspace.top / "root-only.log"
    rootfile.write_text("")
    (theirs / "link.log").symlink_to(rootfile)
    holder, hidden = hidden_folder
    inside = f"/proc/{holder}/root{hidden}"
    (theirs / "escape").symlink_to(inside)
    refused = [
        ("a log folder of root's", workspace.log_dir / "openvpn.log"),
        ("a symlink to root's file", theirs / "link.log"),
        # Another mount namespace, reached through a root process.
        ("its root folder", f"{inside}/direct.log"),
        ("its root folder, not normalised", f"/proc/../proc/{holder}/./root{hidden}/dotted.log"),
        ("its root folder, doubled slashes", f"//proc//{holder}/root{hidden}/slashes.log"),
        ("a symlinked parent", theirs / "escape/linked.log"),
    ]
    with connect_probe(workspace, daemon, prefix=as_nobody()) as probe:
        for number, (name, log) in enumerate(refused, start=1):
            start = len(daemon.output.snapshot())
            probe.send(f"{number},startvaxo openvpn {config} {password} {log}")
            daemon.wait_message(starts_with("Startvaxo: File check failed, skipping: "), start=start)
        # A root requester's file is not theirs either.
        root_config = user_file(workspace, "root.ovpn", client_config(ca_pem))
        start = len(daemon.output.snapshot())
        probe.send(f"20,startvaxo openvpn {root_config} {password} {theirs}/openvpn.log")
        daemon.wait_message(starts_with("Startvaxo: File check failed, skipping: "), start=start)
        assert not (theirs / "openvpn.log").exists()

        probe.send(f"21,startvaxo openvpn {config} {password} {theirs}/openvpn.log")
        probe.wait_reply("21,openvpn::FINISHED::status::0")
    assert os.listdir(inside) == []
    (entry,) = recorder.entries("openvpn")
    assert entry["argv"][-2:] == ["--log-append", "/dev/fd/3"]
    assert entry["fds"]["3"] == f"{theirs}/openvpn.log"
    log = theirs / "openvpn.log"
    assert log.read_text() == "written through the handed descriptor\n"
    assert os.stat(log).st_uid == NOBODY
    assert rootfile.read_text() == ""
