"""Helpers for the DNS-leak guard's program tests: the guard's driver program, a namespace with
links in known states, and a system root holding a resolver file."""

import hashlib
import json
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from vaxo_netns import Namespace  # noqa: E402
from vaxo_testing import BIN_DIR, TEST_BIN_DIR, StampedProgram, bound  # noqa: E402

DRIVER = TEST_BIN_DIR / "dnsguard-driver"
DNSKEEPER = BIN_DIR / "dnskeeper"

# Holds a tun device open, so that it has a carrier as a running tunnel's device has.
TUN_HOLDER = r"""
import fcntl, os, struct, sys
fd = os.open("/dev/net/tun", os.O_RDWR)
fcntl.ioctl(fd, 0x400454ca, struct.pack("16sH", sys.argv[1].encode(), 0x0001 | 0x1000))
print("ready", flush=True)
sys.stdin.read()
"""


class GuardDriver(StampedProgram):
    """dnsguard-driver; its output lines are "<ms> <kind> <text>"."""

    def __init__(self, env, argv=None, prefix=()):
        super().__init__([*prefix, *(argv or [str(DRIVER)])], env)
        self.output.wait_for(lambda line: line.split(" ", 2)[1:2] == ["ready"], 10)

    def wait(self, kind, text=None, timeout=10.0, start=0):
        """Waits for a line of `kind` whose text equals `text` (or passes it, when callable);
        returns (index, text)."""
        index = self.wait_line(kind, text, timeout, start)
        return index, self.entries(index)[0][2]

    def wait_log(self, text, timeout=10.0, start=0):
        """Waits for a log line that equals `text` (or passes it, when callable)."""
        return self.wait("log:", text, timeout, start)

    def ask(self, command, kind, timeout=10.0):
        """Sends `command` and returns the text of the first line of `kind` (or "error") after it."""
        start = self.mark()
        self.command(command)
        index = self.output.wait_for(lambda line: line.split(" ", 2)[1] in (kind, "error"), timeout, start)
        _, found_kind, text = self.entries(index)[0]
        if found_kind == "error" and kind != "error":
            raise AssertionError(f"{command}: {text}")
        return text

    def rows(self, query):
        """The objects a WQL query gives, as dictionaries; raises on an error line."""
        start = self.mark()
        self.command("query " + query)
        index = self.output.wait_for(lambda line: line.split(" ", 2)[1] in ("done", "error"), 10, start)
        if self.entries(index)[0][1] == "error":
            raise AssertionError(f"{query}: {self.entries(index)[0][2]}")
        return [json.loads(text) for _, kind, text in self.entries(start)[:index - start] if kind == "row"]

    def close(self, timeout=10.0):
        return super().close(timeout, last_command="quit")


def write_resolver(root, text):
    path = Path(root) / "etc/resolv.conf"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(text.encode() if isinstance(text, str) else text)
    return path


def file_identity(path):
    """What proves a file untouched: its bytes, inode and modification time."""
    info = os.stat(path)
    return hashlib.sha256(Path(path).read_bytes()).hexdigest(), info.st_ino, info.st_mtime_ns


class LinkLab:
    """A namespace with links in the states the adapter scans tell apart:
    up1/up2   a veth pair, both up (connected), up1 with IPv4 and IPv6 addresses
    nc1/nc2   a veth pair, nc1 up without carrier (media disconnected), nc2 down (disabled)
    tun       a tun device held open, up (a running tunnel's device)
    tap       a tap device, down
    brg       a bridge without ports, up (no adapter of the scans' kinds)"""

    def __init__(self, tag):
        self.ns = Namespace(tag)
        pid = os.getpid() % 100000
        self.names = {role: f"dg{role}{pid}" for role in ("up1", "up2", "nc1", "nc2", "tun", "tap", "brg")}
        self._holder = None
        try:
            n = self.names
            self.ns.ip("link", "add", n["up1"], "type", "veth", "peer", "name", n["up2"])
            self.ns.ip("link", "add", n["nc1"], "type", "veth", "peer", "name", n["nc2"])
            self.ns.ip("addr", "add", "192.0.2.2/24", "dev", n["up1"])
            self.ns.ip("addr", "add", "fd00:53::2/64", "dev", n["up1"], "nodad")
            for name in (n["up1"], n["up2"], n["nc1"]):
                self.ns.ip("link", "set", name, "up")
            self._holder = subprocess.Popen(self.ns.exec_args("/usr/bin/python3", "-c", TUN_HOLDER, n["tun"]),
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            assert self._holder.stdout.readline().strip() == b"ready"
            self.ns.ip("addr", "add", "10.8.0.2/24", "dev", n["tun"])
            self.ns.ip("link", "set", n["tun"], "up")
            self.ns.ip("tuntap", "add", "dev", n["tap"], "mode", "tap")
            self.ns.ip("link", "add", n["brg"], "type", "bridge")
            self.ns.ip("link", "set", n["brg"], "up")
        except Exception:
            self.close()
            raise

    def close(self):
        if self._holder is not None and self._holder.poll() is None:
            self._holder.stdin.close()
            self._holder.wait(timeout=bound(10))
        self.ns.close()
