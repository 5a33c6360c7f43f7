"""The far end of a tun link: every UDP packet that leaves through the link comes back with
source and destination swapped (the checksums stay valid), so a probe through the tunnel gets an
echo. Prints "ready" once attached."""

import fcntl
import os
import struct
import sys

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def swapped(packet):
    version = packet[0] >> 4
    if version == 4:
        header = (packet[0] & 0x0F) * 4
        if packet[9] != 17:
            return None
        addresses = packet[12:16], packet[16:20]
        body = bytearray(packet)
        body[12:16], body[16:20] = addresses[1], addresses[0]
    elif version == 6:
        header = 40
        if packet[6] != 17:
            return None
        body = bytearray(packet)
        body[8:24], body[24:40] = packet[24:40], packet[8:24]
    else:
        return None
    body[header:header + 2], body[header + 2:header + 4] = packet[header + 2:header + 4], packet[header:header + 2]
    return bytes(body)


def main():
    fd = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", sys.argv[1].encode(), IFF_TUN | IFF_NO_PI))
    print("ready", flush=True)
    while True:
        packet = os.read(fd, 65535)
        reply = swapped(packet)
        if reply:
            os.write(fd, reply)


if __name__ == "__main__":
    main()
