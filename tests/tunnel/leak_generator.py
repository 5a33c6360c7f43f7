"""Traffic that must never leave outside the tunnel, run inside a namespace as root.

  leak_generator.py <marker address> <marker port> <target> <target6> <resolver> <resolver6> <pause ms>

Each round sends one packet of every kind: UDP, a TCP connect (one SYN), an ICMP echo and a DNS
query, each over IPv4 and IPv6, then sleeps <pause ms>. Every send is allowed to fail (a dropped
packet fails at once with EPERM). Commands on standard input, one a line, are acted on between
rounds, so a marker splits the generator's own packets exactly:

  mark <name>     sends one UDP marker "VAXO-LEAK-MARK <name>" to the marker address and port,
                  prints "marked <name> <round>"
  wait <n> <tag>  prints "waited <tag> <round>" once <n> more rounds are done
  pause / resume  stops or restarts the rounds (the generator starts running); prints "paused <round>"
                  or "resumed <round>"

It prints "ready" when its sockets are open."""

import os
import select
import socket
import struct
import sys

MARK_PREFIX = b"VAXO-LEAK-MARK "
UDP_PORT = 7000
TCP_PORT = 80


def icmp_checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    return (~(total + (total >> 16))) & 0xFFFF


def echo_request(kind, sequence):
    header = struct.pack("!BBHHH", kind, 0, 0, 0x7661, sequence & 0xFFFF) + b"vaxo-leak"
    if kind == 8:
        return header[:2] + struct.pack("!H", icmp_checksum(header)) + header[4:]
    return header  # the kernel fills in the ICMPv6 checksum


def dns_query(sequence):
    # One standard query for an A record of leak.example.
    question = b"\x04leak\x07example\x00" + struct.pack("!HH", 1, 1)
    return struct.pack("!HHHHHH", sequence & 0xFFFF, 0x0100, 1, 0, 0, 0) + question


class Generator:
    def __init__(self, marker, marker_port, target, target6, resolver, resolver6, pause_ms):
        self.marker = (marker, marker_port)
        self.target, self.target6 = target, target6
        self.resolver, self.resolver6 = resolver, resolver6
        self.pause = pause_ms / 1000.0
        self.round = 0
        self.running = True
        self.waits = []
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        self.icmp = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        self.icmp6 = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
        self.marker_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for sock in (self.udp, self.udp6, self.icmp, self.icmp6, self.marker_socket):
            sock.setblocking(False)

    @staticmethod
    def attempt(action):
        try:
            action()
        except OSError:
            pass

    def syn(self, family, address):
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            sock.connect((address, TCP_PORT))
        except (BlockingIOError, OSError):
            pass
        finally:
            # The SYN has gone (or was dropped) inside connect; closing in SYN-SENT sends nothing
            # more, so no retransmission from this round turns up in a later phase.
            sock.close()

    def one_round(self):
        payload = b"vaxo-leak %d" % self.round
        self.attempt(lambda: self.udp.sendto(payload, (self.target, UDP_PORT)))
        self.attempt(lambda: self.udp6.sendto(payload, (self.target6, UDP_PORT)))
        self.syn(socket.AF_INET, self.target)
        self.syn(socket.AF_INET6, self.target6)
        self.attempt(lambda: self.icmp.sendto(echo_request(8, self.round), (self.target, 0)))
        self.attempt(lambda: self.icmp6.sendto(echo_request(128, self.round), (self.target6, 0)))
        self.attempt(lambda: self.udp.sendto(dns_query(self.round), (self.resolver, 53)))
        self.attempt(lambda: self.udp6.sendto(dns_query(self.round), (self.resolver6, 53)))
        self.round += 1

    def command(self, line):
        words = line.split()
        if words[:1] == ["mark"] and len(words) == 2:
            # A marker must not be lost to a full buffer: it is what splits the capture.
            self.marker_socket.setblocking(True)
            try:
                self.marker_socket.sendto(MARK_PREFIX + words[1].encode(), self.marker)
            except OSError as error:
                say("mark failed %s %s" % (words[1], error))
                return
            finally:
                self.marker_socket.setblocking(False)
            say("marked %s %d" % (words[1], self.round))
        elif words[:1] == ["wait"] and len(words) == 3:
            self.waits.append((self.round + int(words[1]), words[2]))
        elif words == ["pause"]:
            self.running = False
            say("paused %d" % self.round)
        elif words == ["resume"]:
            self.running = True
            say("resumed %d" % self.round)
        else:
            say("bad command %r" % line)

    def run(self):
        say("ready")
        pending = b""
        while True:
            readable, _, _ = select.select([sys.stdin.fileno()], [], [], self.pause if self.running else None)
            if readable:
                chunk = os.read(sys.stdin.fileno(), 4096)
                if not chunk:
                    return
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    if line.strip():
                        self.command(line.decode())
            if self.running:
                self.one_round()
            for entry in [w for w in self.waits if w[0] <= self.round]:
                self.waits.remove(entry)
                say("waited %s %d" % (entry[1], self.round))


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    marker, marker_port, target, target6, resolver, resolver6, pause_ms = sys.argv[1:]
    Generator(marker, int(marker_port), target, target6, resolver, resolver6, float(pause_ms)).run()
