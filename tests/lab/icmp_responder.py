"""The lab's data-centre echoes: answers ICMP echo requests to the data centres' ping addresses
after a set delay each (the kernel here has no netem), run by lab.sh in the server namespace.

It owns a TUN device that the ping address range is routed to, so the kernel never answers
those addresses itself. The delays come from a JSON file, read again whenever it changes:
    {"default": <ms or null>, "addresses": {"<address>": <ms or null>, ...}}
null means silent: the request is never answered. Each request is recorded as one JSON line
(address, source, the delay used) in the record file.
"""

import argparse
import fcntl
import heapq
import json
import os
import select
import socket
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def echo_reply(packet):
    """The echo reply to an IPv4 echo request, or None for anything else."""
    if len(packet) < 28 or packet[0] >> 4 != 4 or packet[9] != socket.IPPROTO_ICMP:
        return None
    header_length = (packet[0] & 0x0F) * 4
    icmp = packet[header_length:]
    if len(icmp) < 8 or icmp[0] != 8 or icmp[1] != 0:
        return None
    source, destination = packet[12:16], packet[16:20]
    body = b"\0\0\0\0" + icmp[4:]
    body = b"\0\0" + struct.pack("!H", checksum(body)) + icmp[4:]
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(body), 0, 0x4000, 64, socket.IPPROTO_ICMP, 0,
                         destination, source)
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return header + body


class Delays:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.default = None
        self.addresses = {}

    def of(self, address):
        try:
            stat = os.stat(self.path)
            stamp = (stat.st_mtime_ns, stat.st_size, stat.st_ino)
        except FileNotFoundError:
            stamp = None
        if stamp != self.stamp:
            self.stamp = stamp
            data = {}
            if stamp:
                with open(self.path) as f:
                    data = json.load(f)
            self.default = data.get("default")
            self.addresses = data.get("addresses", {})
        return self.addresses.get(address, self.default)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--device", required=True)
    parser.add_argument("--delays", required=True)
    parser.add_argument("--record", required=True)
    args = parser.parse_args()
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", args.device.encode(), IFF_TUN | IFF_NO_PI))
    delays = Delays(args.delays)
    record = open(args.record, "a", buffering=1)
    pending = []
    print("ready", flush=True)
    while True:
        timeout = max(0.0, pending[0][0] - time.monotonic()) if pending else None
        readable, _, _ = select.select([tun], [], [], timeout)
        if readable:
            packet = os.read(tun, 65535)
            reply = echo_reply(packet)
            if reply is not None:
                address = socket.inet_ntoa(packet[16:20])
                delay = delays.of(address)
                record.write(json.dumps({"time": time.time(), "address": address,
                                         "source": socket.inet_ntoa(packet[12:16]), "delay": delay}) + "\n")
                if delay is not None:
                    heapq.heappush(pending, (time.monotonic() + float(delay) / 1000.0, id(reply), reply))
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            os.write(tun, heapq.heappop(pending)[2])


if __name__ == "__main__":
    sys.exit(main())
