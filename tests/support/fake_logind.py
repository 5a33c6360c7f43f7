#!/usr/bin/python3
"""The sleep side of logind, faked on a private system bus for GUI tests.

Owns "org.freedesktop.login1" on the bus named by --address (or DBUS_SYSTEM_BUS_ADDRESS) and
serves /org/freedesktop/login1 with the two members of org.freedesktop.login1.Manager that the
desktop program uses:
- Inhibit(what, who, why, mode) -> fd: a lock is the write end of a pipe, as logind hands out
  the write end of a FIFO; the lock is let go when every copy of it is closed;
- the signal PrepareForSleep(start), sent when the test writes "sleep" (true) or "wake" (false)
  to standard input, one command a line.

Everything it sees goes to standard output as one JSON object a line, flushed at once:
  {"event": "ready"}
  {"event": "inhibit", "id": n, "what": ..., "who": ..., "why": ..., "mode": ..., "sender": ...}
  {"event": "lock-released", "id": n}
  {"event": "prepare-for-sleep", "start": bool}
A "prepare-for-sleep" event is written after the signal went out. It ends on SIGTERM or SIGINT,
or when its standard input closes (so it never outlives its test).
"""

import argparse
import json
import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"


def emit(event, **fields):
    sys.stdout.write(json.dumps({"event": event, **fields}, sort_keys=True) + "\n")
    sys.stdout.flush()


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.next_id = 1

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h", sender_keyword="sender")
    def Inhibit(self, what, who, why, mode, sender=None):
        if mode not in ("block", "delay"):
            raise dbus.exceptions.DBusException("unknown mode " + mode, name="org.freedesktop.DBus.Error.InvalidArgs")
        lock_id = self.next_id
        self.next_id += 1
        read_end, write_end = os.pipe()

        def on_hang_up(fd, condition):
            os.close(fd)
            emit("lock-released", id=lock_id)
            return False
        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, on_hang_up)
        emit("inhibit", id=lock_id, what=str(what), who=str(who), why=str(why), mode=str(mode), sender=str(sender))
        # UnixFd holds a copy of its own, sent with the reply and closed when it is collected:
        # then only the caller's copy is left.
        lock = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return lock

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default=os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"))
    args = parser.parse_args()
    if not args.address:
        parser.error("no bus address")

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    loop = GLib.MainLoop()
    manager = Manager(bus)
    # Own the name only once the object answers, so a client that sees the name sees it whole.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)

    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, sig, loop.quit)

    pending = b""

    def on_input(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096)
        if not data:
            loop.quit()  # the test has let go of us
            return False
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            command = line.decode().strip()
            if command in ("sleep", "wake"):
                manager.PrepareForSleep(command == "sleep")
                bus.flush()
                emit("prepare-for-sleep", start=command == "sleep")
            elif command:
                emit("unknown-command", command=command)
        return True
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    emit("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
