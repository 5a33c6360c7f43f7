"""A small WireGuard network for wg-pilot: a server namespace running wireguard-go, a client
namespace (default route through the server's veth end) where wg-pilot runs as root, and a UDP
listener on 127.0.0.1:2000 in the client namespace standing for the GUI. Its WireGuard programs
keep their control sockets in a folder of the test's own (`in_ns`), and wg-pilot its
configuration copy in a configuration folder of the test's own.

The server's endpoint address 198.18.0.1 sits behind the client's gateway, so a tunnel whose
AllowedIPs cover everything would swallow its own packets without the endpoint route."""

import os
import re
import signal
import subprocess
import sys
from pathlib import Path

import pytest

from vaxo_testing import LineReader, Workspace, bound, holds_within

ENDPOINT = "198.18.0.1"
SERVER_TUNNEL = "10.66.0.1"
CLIENT_TUNNEL = "10.66.0.2"
CLIENT_TUNNEL6 = "fd00:66::2"
WG_PORT = 51820
TUNNEL = "wg-vaxo"

LISTENER = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 2000))
print("ready", flush=True)
while True:
    data, peer = s.recvfrom(65536)
    print(peer[1], data.hex(), flush=True)
"""

# Answers every datagram with "<sender address>|<payload>".
ECHO = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], int(sys.argv[2])))
print("ready", flush=True)
while True:
    data, peer = s.recvfrom(65536)
    s.sendto(peer[0].encode() + b"|" + data, peer)
"""

# Sends `count` datagrams of `size` bytes, one at a time, each awaited for at most `wait` seconds;
# prints the sender address each answer names, or "timeout".
PROBE = r"""
import socket, sys
host, port, count, size, wait = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(wait)
for i in range(count):
    try:
        s.sendto(b"x" * size, (host, port))
        data, _ = s.recvfrom(65536)
        print(data.split(b"|", 1)[0].decode(), flush=True)
    except OSError as error:
        print("timeout", flush=True)
"""


def run(*args, check=True, timeout=20, **kwargs):
    return subprocess.run([str(a) for a in args], check=check, capture_output=True, text=True,
                          timeout=bound(timeout), **kwargs)


class Lab:
    def __init__(self, tmp_path):
        pid = os.getpid()
        self.server = f"wgp-s{pid}"
        self.client = f"wgp-c{pid}"
        self.server_link = f"wgs{pid}"
        self.veth_server = f"wvs{pid}"
        self.veth_client = f"wvc{pid}"
        self.tmp = tmp_path
        self.processes = []
        self.workspace = Workspace(programs=("wg-pilot", "wireguard"), test_programs=())
        self.config_home = tmp_path / "config-home"
        self.config_home.mkdir()
        self.env = dict(os.environ, XDG_CONFIG_HOME=str(self.config_home))
        self.server_key = run("wg", "genkey").stdout.strip()
        self.client_key = run("wg", "genkey").stdout.strip()
        self.server_public = run("wg", "pubkey", input=self.server_key).stdout.strip()
        self.client_public = run("wg", "pubkey", input=self.client_key).stdout.strip()

    # ---- set-up and tear-down ----
    def up(self):
        s, c = self.server, self.client
        run("ip", "netns", "add", s)
        run("ip", "netns", "add", c)
        run("ip", "link", "add", self.veth_server, "netns", s, "type", "veth", "peer", "name", self.veth_client,
            "netns", c)
        for ns in (s, c):
            run("ip", "-n", ns, "link", "set", "lo", "up")
        run("ip", "-n", s, "address", "add", "10.201.0.1/30", "dev", self.veth_server)
        run("ip", "-n", s, "link", "set", self.veth_server, "up")
        run("ip", "-n", s, "address", "add", f"{ENDPOINT}/32", "dev", "lo")
        run("ip", "-n", c, "address", "add", "10.201.0.2/30", "dev", self.veth_client)
        run("ip", "-n", c, "link", "set", self.veth_client, "up")
        run("ip", "-n", c, "route", "add", "default", "via", "10.201.0.1")

        run(*self.in_ns(s, "wireguard-go", self.server_link))
        server_conf = self.tmp / "server.conf"
        server_conf.write_text(f"[Interface]\nPrivateKey = {self.server_key}\nListenPort = {WG_PORT}\n"
                               f"[Peer]\nPublicKey = {self.client_public}\nAllowedIPs = {CLIENT_TUNNEL}/32\n")
        run(*self.in_ns(s, "wg", "setconf", self.server_link, server_conf))
        run("ip", "-n", s, "address", "add", f"{SERVER_TUNNEL}/24", "dev", self.server_link)
        run("ip", "-n", s, "link", "set", self.server_link, "up")
        self.echo(s, SERVER_TUNNEL, 7001)
        self.echo(s, ENDPOINT, 7002)
        return self

    def down(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()
        # Removing the links ends the wireguard-go processes behind them; whatever still runs in
        # our namespaces (a daemon of a test that failed halfway) would keep its namespace alive.
        run("ip", "-n", self.client, "link", "delete", TUNNEL, check=False)
        run("ip", "-n", self.server, "link", "delete", self.server_link, check=False)
        for ns in (self.client, self.server):
            for pid in run("ip", "netns", "pids", ns, check=False).stdout.split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            run("ip", "netns", "delete", ns, check=False)
        self.workspace.cleanup()

    def in_ns(self, ns, *args):
        """The argument vector that runs `args` in namespace `ns` with the test's WireGuard sockets."""
        return ["ip", "netns", "exec", ns, *self.workspace.private_run(), *map(str, args)]

    def start(self, ns, *args, **kwargs):
        process = subprocess.Popen(self.in_ns(ns, *args), **kwargs)
        self.processes.append(process)
        return process

    def echo(self, ns, address, port):
        process = self.start(ns, sys.executable, "-u", "-c", ECHO, address, port, stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL)
        LineReader(process.stdout).wait_for(lambda line: line == "ready", 10)

    # ---- the client side ----
    def listen(self):
        process = self.start(self.client, sys.executable, "-u", "-c", LISTENER, stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL)
        listener = Listener(process)
        listener.reader.wait_for(lambda line: line == "ready", 10)
        return listener

    def client_config(self, extra_interface="", allowed="0.0.0.0/0, ::/0", extra_peer="", private_key=None):
        path = self.tmp / "tunnel.conf"
        path.write_text("[Interface]\n"
                        f"PrivateKey = {private_key or self.client_key}\n"
                        f"Address = {CLIENT_TUNNEL}/32, {CLIENT_TUNNEL6}/128\n"
                        "DNS = 10.66.0.53, 10.66.0.54\n"
                        f"{extra_interface}"
                        "\n[Peer]\n"
                        f"PublicKey = {self.server_public}\n"
                        f"AllowedIPs = {allowed}\n"
                        f"Endpoint = {ENDPOINT}:{WG_PORT}\n"
                        f"{extra_peer}")
        return path

    def pilot(self, *args, **kwargs):
        return [str(self.workspace.program / "wg-pilot"), *map(str, args)]

    def start_run(self, config, log):
        return self.start(self.client, *self.pilot("--log", log, "run", "-k", "zob-rud", "-c", config,
                                                   "--wg-log", self.tmp / "wg.log"),
                          env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)

    def run_pilot(self, *args):
        return run(*self.in_ns(self.client, *self.pilot(*args)), check=False, env=self.env)

    def start_traced(self, trace, *args):
        """wg-pilot with `args` under strace, which writes every program start of it and of
        everything it starts to `trace` (read it with programs_started)."""
        return self.start(self.client, "strace", "-f", "-qq", "-s", "512", "-e", "trace=execve", "-e", "signal=none",
                          "-o", trace, *self.pilot(*args), env=self.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def probe(self, host, port, count=3, size=64):
        """Every answer is expected: each is waited for as an event."""
        wait = bound(1.0)
        result = run("ip", "netns", "exec", self.client, sys.executable, "-c", PROBE, host, port, count, size, wait,
                     timeout=count * wait + 10)
        return result.stdout.split()

    def client_ip(self, *args):
        return run("ip", "-n", self.client, *args, check=False)

    def has_tunnel(self):
        return self.client_ip("link", "show", "dev", TUNNEL).returncode == 0

    def copy_path(self):
        return self.config_home / "VAXO/client/config/wg-vaxo.conf"


class Listener:
    """The GUI's end of the status lines: every datagram as it arrived."""

    def __init__(self, process):
        self.process = process
        self.reader = LineReader(process.stdout)

    def datagrams(self):
        return [bytes.fromhex(line.split(" ")[1]) for line in self.reader.snapshot() if line != "ready"]

    def ports(self):
        """The source port of every datagram, in order."""
        return [int(line.split(" ")[0]) for line in self.reader.snapshot() if line != "ready"]

    def wait_count(self, count, timeout=10.0):
        if not holds_within(lambda: len(self.datagrams()) >= count, timeout, 0.05):
            raise AssertionError(f"only {self.datagrams()} within {bound(timeout)}s")
        return self.datagrams()

    def wait_for(self, predicate, timeout=10.0):
        found = holds_within(lambda: [d for d in self.datagrams() if predicate(d)], timeout, 0.05)
        if not found:
            raise AssertionError(f"no matching datagram within {bound(timeout)}s; got {self.datagrams()}")
        return found


def programs_started(trace):
    """Every program that a strace file shows started (execve succeeded), in order, as
    (file name, arguments after argv[0])."""
    started, pending = [], {}
    for line in Path(trace).read_text().splitlines():
        pid = line.split(" ", 1)[0]
        call = re.search(r'execve\("([^"]*)", \[(.*?)\]', line)
        if call:
            arguments = [a.encode().decode("unicode_escape") for a in re.findall(r'"((?:[^"\\]|\\.)*)"', call.group(2))]
            pending[pid] = (Path(call.group(1)).name, arguments[1:])
        # A call that another thread interrupted ends on a line of its own ("<... execve resumed>").
        if (call or "execve resumed" in line) and line.rstrip().endswith(") = 0") and pid in pending:
            started.append(pending.pop(pid))
    return started


def traced_child(tracer):
    """The pid of the program a strace process started."""
    children = Path(f"/proc/{tracer.pid}/task/{tracer.pid}/children").read_text().split()
    assert len(children) == 1, children
    return int(children[0])


def byte_counts(datagrams):
    counts = []
    for datagram in datagrams:
        if datagram.startswith(b">BYTECOUNT:"):
            received, sent = datagram[len(b">BYTECOUNT:"):-1].split(b",")
            counts.append((int(received), int(sent)))
    return counts


@pytest.fixture
def lab(tmp_path):
    lab = Lab(tmp_path)
    try:
        yield lab.up()
    finally:
        lab.down()
