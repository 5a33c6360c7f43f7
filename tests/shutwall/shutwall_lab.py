"""A small network for the kill-switch tests: a client namespace (where shutwall runs) with a tun
link as the VPN adapter, a dummy link that is no VPN adapter, and a veth to a server namespace
that holds the "VPN server", an "internet" host (IPv4 and IPv6) and a LAN host. Echo peers run
in both namespaces and behind the tun link. On request a third namespace, routed through the
client, stands for a container or virtual machine. Everything is torn down on close, also on
failure."""

import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from vaxo_netns import Namespace
from vaxo_testing import bound

HERE = Path(__file__).resolve().parent
BUILD_DIR = Path(os.environ.get("VAXO_BUILD_DIR", HERE.parents[1] / "build"))
SHUTWALL = BUILD_DIR / "bin" / "shutwall"
NFT = "/usr/sbin/nft"
PORT = 7000

CLIENT = "192.168.77.2"
CLIENT6 = "fd77::2"
SERVER_LAN = "192.168.77.1"
VPN_SERVER = "192.0.2.7"
INTERNET = "198.51.100.10"
INTERNET6 = "2001:db8:1::10"
LAN_HOST = "192.168.77.10"
TUNNEL_PEER = "203.0.113.5"
TUNNEL_PEER6 = "2001:db8:9::5"
OTHER_LINK_PEER = "198.18.0.5"
ROUTED_HOST = "172.30.9.2"
ROUTED_HOST6 = "fd30::2"

ENABLE = ["all", "enable", "shutwall", VPN_SERVER, "0.0.0.0", "-1"]

# The display names of the 23 filters, in the order the removal prints them.
ROWS = [
    "VAXO: disable networks (IPv4)", "VAXO: disable networks (IPv4)",
    "VAXO: disable networks (IPv6)", "VAXO: disable networks (IPv6)",
    "VAXO: allow loopback (IPv4)", "VAXO: allow loopback (IPv4)",
    "VAXO: allow loopback (IPv6)", "VAXO: allow loopback (IPv6)",
    "VAXO: allow VPN tunnel (IPv4)", "VAXO: allow VPN tunnel (IPv4)",
    "VAXO: allow VPN tunnel (IPv6)", "VAXO: allow VPN tunnel (IPv6)",
    "VAXO: allow VPN relay (IPv4)", "VAXO: allow LAN traffic (IPv4)", "VAXO: allow LAN multicast (IPv4)",
    "VAXO: allow hosting services in a LAN (IPv4)", "VAXO: allow LAN traffic (IPv6)",
    "VAXO: allow LAN multicast (IPv6)", "VAXO: allow hosting services in a LAN (IPv6)",
    "VAXO filter: allow inbound DHCP request (IPv4)", "VAXO filter: allow outbound DHCP request (IPv4)",
    "VAXO filter: allow inbound DHCP response (IPv4)", "VAXO filter: allow outbound DHCP response (IPv4)",
]


class Lab:
    def __init__(self, tag, with_tun=True):
        self._processes = []
        self._tag = tag
        self.routed = None
        self.root = Path(tempfile.mkdtemp(prefix="vaxo-shutwall-"))
        self.client = Namespace(f"swc{tag}")
        try:
            self.server = Namespace(f"sws{tag}")
        except Exception:
            self.client.close()
            raise
        try:
            self._build(with_tun)
        except Exception:
            self.close()
            raise

    def _build(self, with_tun):
        c, s = self.client, self.server
        # Without duplicate address detection IPv6 neighbours answer at once, not after ~2 s.
        for namespace in (c, s):
            for conf in ("all", "default"):
                namespace.run("/usr/sbin/sysctl", "-q", "-w", f"net.ipv6.conf.{conf}.accept_dad=0")
        c.ip("link", "add", "vc0", "type", "veth", "peer", "name", "vs0", "netns", s.name)
        c.ip("addr", "add", f"{CLIENT}/24", "dev", "vc0")
        c.ip("addr", "add", f"{CLIENT6}/64", "dev", "vc0", "nodad")
        c.ip("link", "set", "vc0", "up")
        c.ip("route", "add", "default", "via", SERVER_LAN)
        c.ip("-6", "route", "add", "default", "via", "fd77::1")
        s.ip("addr", "add", f"{SERVER_LAN}/24", "dev", "vs0")
        s.ip("addr", "add", f"{LAN_HOST}/32", "dev", "vs0")
        s.ip("addr", "add", "fd77::1/64", "dev", "vs0", "nodad")
        s.ip("link", "set", "vs0", "up")
        for address in (f"{VPN_SERVER}/32", f"{INTERNET}/32"):
            s.ip("addr", "add", address, "dev", "lo")
        s.ip("addr", "add", f"{INTERNET6}/128", "dev", "lo", "nodad")
        # A link that is no VPN adapter: its traffic must stay blocked. Nothing answers behind it.
        c.ip("link", "add", "other0", "type", "veth", "peer", "name", "other1", "netns", s.name)
        c.ip("addr", "add", "100.65.0.2/24", "dev", "other0")
        c.ip("link", "set", "other0", "up")
        s.ip("link", "set", "other1", "up")
        c.ip("route", "add", "198.18.0.0/24", "dev", "other0")
        if with_tun:
            c.add_tuntap("vpn0", "tun", "100.64.0.2/24")
            c.ip("addr", "add", "fd99::2/64", "dev", "vpn0", "nodad")
            self._start(c, HERE / "tunpeer.py", "vpn0")
            c.ip("route", "add", "203.0.113.0/24", "dev", "vpn0")
            c.ip("-6", "route", "add", "2001:db8:9::/48", "dev", "vpn0")
        self._start(s, HERE / "netpeer.py", str(PORT))
        self._start(c, HERE / "netpeer.py", str(PORT))
        if not self._settled(c):
            raise AssertionError("the lab network did not come up")

    def add_routed_host(self):
        """A namespace behind the client, which forwards its traffic (as for a container or a
        virtual machine); the server side routes its network back through the client."""
        c, s = self.client, self.server
        self.routed = r = Namespace(f"swr{self._tag}")
        for conf in ("all", "default"):
            r.run("/usr/sbin/sysctl", "-q", "-w", f"net.ipv6.conf.{conf}.accept_dad=0")
        c.ip("link", "add", "vr0", "type", "veth", "peer", "name", "vr1", "netns", r.name)
        c.ip("addr", "add", "172.30.9.1/24", "dev", "vr0")
        c.ip("addr", "add", "fd30::1/64", "dev", "vr0", "nodad")
        c.ip("link", "set", "vr0", "up")
        r.ip("addr", "add", f"{ROUTED_HOST}/24", "dev", "vr1")
        r.ip("addr", "add", f"{ROUTED_HOST6}/64", "dev", "vr1", "nodad")
        r.ip("link", "set", "vr1", "up")
        r.ip("route", "add", "default", "via", "172.30.9.1")
        r.ip("-6", "route", "add", "default", "via", "fd30::1")
        c.run("/usr/sbin/sysctl", "-q", "-w", "net.ipv4.ip_forward=1")
        c.run("/usr/sbin/sysctl", "-q", "-w", "net.ipv6.conf.all.forwarding=1")
        s.ip("route", "add", "172.30.9.0/24", "via", CLIENT)
        s.ip("-6", "route", "add", "fd30::/64", "via", CLIENT6)
        self._start(r, HERE / "netpeer.py", str(PORT))
        if not self._settled(r):
            raise AssertionError("the routed host's network did not come up")
        return r

    def _settled(self, namespace):
        """Whether `namespace` reaches the server side over IPv4 and IPv6. The first IPv6 packets
        on a new veth wait for neighbour discovery; settling it here lets every probe of a test
        see a network that works."""
        attempts = [dict(outbound("udp", address), timeout=bound(3.0)) for address in ("fd77::1", SERVER_LAN)]
        return any(self.probe(namespace, attempts) == ["ok", "ok"] for _ in range(10))

    def _start(self, namespace, script, *args):
        process = subprocess.Popen(namespace.exec_args(sys.executable, script, *args), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True)
        self._processes.append(process)
        if process.stdout.readline().strip() != "ready":
            raise AssertionError(f"{script.name} did not start")
        return process

    @property
    def env(self):
        return {**os.environ, "VAXO_SYSTEM_ROOT": str(self.root)}

    def shutwall(self, *args, prefix=(), program=SHUTWALL, timeout=30):
        return subprocess.run(self.client.exec_args(*prefix, program, *args), capture_output=True, text=True,
                              timeout=bound(timeout), env=self.env)

    def ruleset(self):
        return self.client.run(NFT, "list", "ruleset").stdout

    def probe(self, namespace, attempts):
        result = namespace.run(sys.executable, HERE / "probe.py", "run", json.dumps(attempts), timeout=20)
        assert result.returncode == 0, result.stderr
        return json.loads(result.stdout)

    def hold(self, address):
        """A TCP connection from the client, kept open; see probe.py."""
        return subprocess.Popen(self.client.exec_args(sys.executable, HERE / "probe.py", "hold", address, PORT, "1.0"),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def link_index(self, name):
        return self.client.links()[name]

    def close(self):
        for process in self._processes:
            if process.poll() is None:
                process.kill()
            process.wait()
        self._processes = []
        if self.routed:
            self.routed.close()
        self.client.close()
        self.server.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Monitor:
    """`nft monitor` in a namespace, its lines read by a thread into a queue."""

    def __init__(self, namespace):
        self._namespace = namespace
        self._lines = queue.Queue()
        self._process = subprocess.Popen(namespace.exec_args(NFT, "monitor"), stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self._markers = 0

    def _read(self):
        for line in self._process.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def mark(self):
        """Adds and deletes a table of its own, and returns every line up to its deletion."""
        self._markers += 1
        name = f"vaxo_marker{self._markers}"
        for verb in ("add", "delete"):
            assert self._namespace.run(NFT, verb, "table", "inet", name).returncode == 0
        lines = []
        while (line := self._lines.get(timeout=bound(30))) != f"delete table inet {name}":
            assert line is not None, "nft monitor ended"
            lines.append(line)
        return lines

    def listening(self):
        """Returns once the monitor reports changes: it says nothing about having subscribed, so
        markers are made until one of them is seen."""
        deadline = time.monotonic() + bound(30)
        while time.monotonic() < deadline:
            self._markers += 1
            name = f"vaxo_marker{self._markers}"
            assert self._namespace.run(NFT, "add", "table", "inet", name).returncode == 0
            seen = True
            try:
                while (line := self._lines.get(timeout=1)) != f"add table inet {name}":
                    assert line is not None, "nft monitor ended"
            except queue.Empty:
                seen = False
            # Every marker goes again, seen or not: a table left behind would be in the ruleset
            # the test compares.
            assert self._namespace.run(NFT, "delete", "table", "inet", name).returncode == 0
            if not seen:
                continue
            while self._lines.get(timeout=bound(30)) != f"delete table inet {name}":
                pass
            return
        raise AssertionError("nft monitor reported nothing")

    def close(self):
        self._process.kill()
        self._process.wait()


def run_watched(lab, *args):
    """Runs shutwall with `nft monitor` watching: its result, and every line the monitor saw."""
    monitor = Monitor(lab.client)
    try:
        monitor.listening()
        result = lab.shutwall(*args)
        return result, monitor.mark()
    finally:
        monitor.close()


def generations_by(lines, program):
    return [line for line in lines if re.match(rf"# new generation \d+ by process \d+ \({program}\)$", line)]


def outbound(kind, dst):
    return {"kind": kind, "dst": dst, "port": PORT}


def inbound(kind, src, dst=CLIENT):
    return {"kind": kind, "dst": dst, "port": PORT, "src": src}


# What the client can reach (probes from the client namespace) and who can reach the client
# (probes from the server namespace, from the named source address), with the kill switch on.
CLIENT_MATRIX = [
    ("internet TCP", outbound("tcp", INTERNET), False),
    ("internet UDP", outbound("udp", INTERNET), False),
    ("internet TCP IPv6", outbound("tcp", INTERNET6), False),
    ("internet UDP IPv6", outbound("udp", INTERNET6), False),
    ("VPN server TCP", outbound("tcp", VPN_SERVER), True),
    ("VPN server UDP", outbound("udp", VPN_SERVER), True),
    ("LAN host TCP", outbound("tcp", LAN_HOST), True),
    ("LAN host UDP", outbound("udp", LAN_HOST), True),
    ("loopback TCP", outbound("tcp", "127.0.0.1"), True),
    ("loopback TCP IPv6", outbound("tcp", "::1"), True),
    ("own address TCP", outbound("tcp", CLIENT), True),
    ("other link UDP", outbound("udp", OTHER_LINK_PEER), False),
]
TUNNEL_MATRIX = [
    ("tunnel UDP", outbound("udp", TUNNEL_PEER), True),
    ("tunnel UDP IPv6", outbound("udp", TUNNEL_PEER6), True),
]
SERVER_MATRIX = [
    ("inbound from internet TCP", inbound("tcp", INTERNET), False),
    ("inbound from internet UDP", inbound("udp", INTERNET), False),
    ("inbound from internet TCP IPv6", inbound("tcp", INTERNET6, CLIENT6), False),
    ("inbound from VPN server TCP", inbound("tcp", VPN_SERVER), False),
    ("inbound from LAN host TCP", inbound("tcp", LAN_HOST), True),
    ("inbound from LAN host UDP", inbound("udp", LAN_HOST), True),
]


def run_matrix(lab, client_rows, server_rows, enabled=True):
    """{name: result} for every row, client and server probes run at once; `enabled`: whether
    the kill switch is on (with it off, every row but the dummy link's is answered)."""
    def attempts(rows):
        # An answer comes within milliseconds on an idle machine; a blocked probe costs its whole
        # timeout, so only the rows expected to pass get a generous one (for a loaded machine).
        def answered(attempt, allowed):
            return (allowed or not enabled) and attempt["dst"] != OTHER_LINK_PEER
        return [dict(attempt, timeout=bound(3.0) if answered(attempt, allowed) else 1.0)
                for _, attempt, allowed in rows]

    client = lab.probe(lab.client, attempts(client_rows)) if client_rows else []
    server = lab.probe(lab.server, attempts(server_rows)) if server_rows else []
    rows = list(client_rows) + list(server_rows)
    return {name: result for (name, _, _), result in zip(rows, client + server)}


def mismatches(results, rows, enabled):
    """Rows whose result differs from the expectation: with the kill switch off, everything
    except the dummy link (which has no peer) echoes."""
    wrong = {}
    for name, attempt, allowed in rows:
        result = results[name]
        if enabled and allowed:
            ok = result == "ok"
        elif enabled:
            # A UDP send that our output rule drops fails at once; TCP may retry until timeout.
            outgoing = "src" not in attempt
            ok = result == "EPERM" if outgoing and attempt["kind"] == "udp" else result in ("EPERM", "timeout")
        else:
            ok = result == "ok" or (attempt["dst"] == OTHER_LINK_PEER and result == "timeout")
        if not ok:
            wrong[name] = result
    return wrong
