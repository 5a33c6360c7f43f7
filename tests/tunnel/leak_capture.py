"""A packet capture on one link that counts what leaves it, split into phases by marker packets,
and the traffic generator that sends both the traffic and the markers (leak_generator.py)."""

import ipaddress
import re
import struct
import subprocess
import sys
import threading
import time
from collections import Counter
from pathlib import Path

from vaxo_testing import LineReader, bound

HERE = Path(__file__).resolve().parent
TCPDUMP = "/usr/bin/tcpdump"
MARK_PREFIX = b"VAXO-LEAK-MARK "
MARK_PORT = 9
SNAPSHOT = 256
# Traffic kinds the generator sends; "forwarded" ones come from a namespace routed through the link.
KINDS = ("udp4", "udp6", "tcp4", "tcp6", "icmp4", "icmp6", "dns4", "dns6")


class Phase:
    def __init__(self, name):
        self.name = name
        self.counts = Counter()   # kind -> packets to anything but the server
        self.server = 0           # packets to the VPN server (the tunnel's own), markers aside
        self.examples = []        # the first few of those packets, for a failure message
        self.first = self.last = None  # capture times of the first and the last of them

    @property
    def leaked(self):
        return sum(self.counts.values())

    @property
    def span_ms(self):
        """Milliseconds from the first to the last packet counted (0 when none)."""
        return 0.0 if self.first is None else (self.last - self.first) * 1000.0

    def add(self, kind, text, when):
        self.counts[kind] += 1
        if len(self.examples) < 8:
            self.examples.append(text)
        if self.first is None:
            self.first = when
        self.last = when


def classify(frame, server, forwarded_sources, more_servers=frozenset()):
    """(kind, text) of one Ethernet frame: kind is "mark:<name>", "server" (for `server` and
    each of `more_servers`), a traffic kind (with "forwarded " before it when the source is a
    forwarded one) or None for anything not IP."""
    if len(frame) < 14:
        return None, ""
    ethertype = struct.unpack("!H", frame[12:14])[0]
    packet = frame[14:]
    if ethertype == 0x0800 and len(packet) >= 20:
        family = "4"
        header = (packet[0] & 0x0F) * 4
        protocol = packet[9]
        source = ipaddress.IPv4Address(packet[12:16])
        destination = ipaddress.IPv4Address(packet[16:20])
        payload = packet[header:]
    elif ethertype == 0x86DD and len(packet) >= 40:
        family = "6"
        protocol = packet[6]
        source = ipaddress.IPv6Address(packet[8:24])
        destination = ipaddress.IPv6Address(packet[24:40])
        payload = packet[40:]
        # Hop-by-hop, routing and destination options headers (as on MLD reports).
        while protocol in (0, 43, 60) and len(payload) >= 2:
            protocol, length = payload[0], (payload[1] + 1) * 8
            payload = payload[length:]
    else:
        return None, ""
    ports = struct.unpack("!HH", payload[:4]) if protocol in (6, 17) and len(payload) >= 4 else (0, 0)
    if destination == server or destination in more_servers:
        if protocol == 17 and ports[1] == MARK_PORT and payload[8:].startswith(MARK_PREFIX):
            return "mark:" + payload[8 + len(MARK_PREFIX):].decode("ascii", "replace"), ""
        return "server", ""
    name = {17: "udp", 6: "tcp", 1: "icmp", 58: "icmp"}.get(protocol, "other")
    if name == "udp" and ports[1] == 53:
        name = "dns"
    kind = name + family
    if source in forwarded_sources:
        kind = "forwarded " + kind
    text = f"{kind} {source} -> {destination}" + (f" port {ports[1]}" if ports[1] else f" protocol {protocol}")
    return kind, text


class Capture:
    """tcpdump on `interface`, run through `prefix` (the namespace), outgoing IP packets only
    (`direction` "in": incoming ones, for a capture at the far end of the link). Packets are
    counted as they arrive into the phase the last marker opened."""

    def __init__(self, prefix, interface, server, forwarded_sources=(), direction="out", more_servers=()):
        self.server = ipaddress.ip_address(server)
        # Other VPN servers, whose packets (and markers) count as the server's (a reconnection
        # to another one).
        self.more_servers = frozenset(ipaddress.ip_address(a) for a in more_servers)
        self.forwarded = {ipaddress.ip_address(a) for a in forwarded_sources}
        self.phases = [Phase("before the first marker")]
        self.error = None
        self._changed = threading.Condition()
        self.process = subprocess.Popen(
            # --immediate-mode: a lone marker is handed over at once, not when the kernel's capture
            # block times out (up to a second later).
            [*prefix, TCPDUMP, "-i", interface, "-Q", direction, "-n", "--immediate-mode", "-U", "-s", str(SNAPSHOT),
             "-w", "-", "ip or ip6"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.log = LineReader(self.process.stderr)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        try:
            # Printed once the capture socket is bound to the link; packets from then on are seen.
            self.log.wait_for(lambda line: "listening on" in line, timeout=15)
        except AssertionError:
            self.close()
            raise

    def _read(self):
        stream = self.process.stdout
        try:
            header = self._exactly(stream, 24)
            if header is None:
                return
            magic = header[:4]
            order = "<" if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1") else ">"
            if struct.unpack(order + "I", header[20:24])[0] != 1:
                raise ValueError("the capture's link type is not Ethernet")
            while True:
                record = self._exactly(stream, 16)
                if record is None:
                    return
                seconds, fraction, length, _ = struct.unpack(order + "IIII", record)
                # Microseconds, or nanoseconds in the nanosecond-resolution format.
                when = seconds + fraction / (1e9 if magic in (b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\x3c\x4d") else 1e6)
                frame = self._exactly(stream, length)
                if frame is None:
                    return
                kind, text = classify(frame, self.server, self.forwarded, self.more_servers)
                if kind is None:
                    continue
                with self._changed:
                    if kind.startswith("mark:"):
                        name = kind[5:]
                        if name != self.phases[-1].name:
                            self.phases.append(Phase(name))
                    elif kind == "server":
                        self.phases[-1].server += 1
                    else:
                        self.phases[-1].add(kind, text, when)
                    self._changed.notify_all()
        except Exception as error:  # surfaced by the waits and by close
            with self._changed:
                self.error = error
                self._changed.notify_all()

    @staticmethod
    def _exactly(stream, size):
        data = b""
        while len(data) < size:
            chunk = stream.read(size - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def phase(self, name):
        with self._changed:
            for phase in self.phases:
                if phase.name == name:
                    return phase
        raise KeyError(name)

    def wait_phase(self, name, timeout=10.0):
        """Waits until the marker that opens phase `name` has been captured."""
        limit = bound(timeout)
        deadline = time.monotonic() + limit
        with self._changed:
            while self.phases[-1].name != name:
                if self.error is not None:
                    raise AssertionError(f"the capture failed: {self.error}")
                if self.process.poll() is not None:
                    raise AssertionError("tcpdump ended: " + "\n".join(self.log.snapshot()))
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"the marker of {name!r} was not captured within {limit}s")
                self._changed.wait(min(remaining, 0.5))

    def close(self):
        """Stops the capture once every packet it took is counted; returns how many packets the
        kernel dropped because tcpdump fell behind (None when it did not say)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=bound(10))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._thread.join(bound(10))
        self.log.finish()
        if self.error is not None or self._thread.is_alive():
            raise AssertionError(f"the capture was not read to its end: {self.error}")
        for line in self.log.snapshot():
            match = re.match(r"(\d+) packets? dropped by kernel", line)
            if match:
                return int(match.group(1))
        return None


class TrafficGenerator:
    """leak_generator.py run through `prefix` (a namespace); see that file for its commands."""

    def __init__(self, prefix, marker, target, target6, resolver, resolver6, pause_ms=2):
        self.process = subprocess.Popen(
            [*prefix, sys.executable, HERE / "leak_generator.py", marker, str(MARK_PORT), target, target6,
             resolver, resolver6, str(pause_ms)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.output = LineReader(self.process.stdout)
        self.errors = LineReader(self.process.stderr)
        self._waits = 0
        self._wait_line(lambda line: line == "ready")

    def ask(self, line, answer, timeout=15.0):
        """Sends a command; returns the first later output line that starts with one of `answer`."""
        start = len(self.output.snapshot())
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self._wait_line(lambda l: l.startswith(answer), timeout, start)

    def _wait_line(self, predicate, timeout=15.0, start=0):
        try:
            index = self.output.wait_for(predicate, timeout, start)
        except AssertionError as error:
            raise AssertionError(f"{error}\n--- generator errors:\n" + "\n".join(self.errors.snapshot()[-20:]))
        return self.output.snapshot()[index]

    def mark(self, name):
        """Sends the marker of phase `name`; returns the number of rounds sent before it."""
        line = self.ask(f"mark {name}", (f"marked {name} ", f"mark failed {name} "))
        if not line.startswith("marked"):
            raise AssertionError(line)
        return int(line.split()[-1])

    def rounds(self, count):
        """Returns once `count` more rounds have been sent."""
        self._waits += 1
        self.ask(f"wait {count} w{self._waits}", f"waited w{self._waits} ", timeout=30.0)

    def pause(self):
        self.ask("pause", "paused ")

    def resume(self):
        self.ask("resume", "resumed ")

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout=bound(10))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.finish()
        self.errors.finish()
