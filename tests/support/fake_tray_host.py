#!/usr/bin/python3
"""A desktop's tray and notification side, faked on a private session bus for GUI tests.

Runs, on the bus named by --address (or DBUS_SESSION_BUS_ADDRESS):
- a StatusNotifier watcher ("org.kde.StatusNotifierWatcher" at /StatusNotifierWatcher) that
  takes item and host registrations and answers its properties, also through introspection
  (Qt reads IsStatusNotifierHostRegistered through an introspected interface and sees no tray
  without it);
- unless --no-host, a StatusNotifier host registered with that watcher;
- unless --no-notifications, a notification service ("org.freedesktop.Notifications") that
  records each notification.

Everything it sees goes to standard output as one JSON object a line, flushed at once, so a test
waits for the event it needs:
  {"event": "ready", "watcher": bool, "host": bool, "notifications": bool}
  {"event": "item-registered", "service": <bus name>, "path": <object path>, "sender": <unique name>}
  {"event": "item-unregistered", "service": ..., "path": ...}
  {"event": "notify", "id": n, "app_name": ..., "replaces_id": n, "app_icon": ..., "summary": ...,
   "body": ..., "actions": [...], "hints": {...}, "expire_timeout": n}
  {"event": "close-notification", "id": n}
  {"event": "server-information", "sender": <unique name>}
  {"event": "client-new", "name": <unique name>, "pid": n}
  {"event": "client-gone", "name": <unique name>, "pid": n}
The bus hands this fake a client's messages before it tells that the client has gone, so once a
program's every connection is "client-gone", everything it sent here is in the events above.
It ends on SIGTERM or SIGINT, or when its standard input closes (so it never outlives its test).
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

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_IFACE = "org.kde.StatusNotifierWatcher"
NOTIFY_NAME = "org.freedesktop.Notifications"
NOTIFY_PATH = "/org/freedesktop/Notifications"
NOTIFY_IFACE = "org.freedesktop.Notifications"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
INTROSPECT_IFACE = "org.freedesktop.DBus.Introspectable"

WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="in"/></method>
    <signal name="PropertiesChanged"><arg type="s"/><arg type="a{sv}"/><arg type="as"/></signal>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""

ROOT_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
  %s
</node>
"""


def emit(event, **fields):
    sys.stdout.write(json.dumps({"event": event, **fields}, sort_keys=True) + "\n")
    sys.stdout.flush()


def plain(value):
    """A D-Bus value as plain JSON data."""
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64, int)):
        return int(value)
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    return repr(value)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.items = {}  # "service/path" key -> (service, path, owner)
        self.hosts = set()
        bus.add_signal_receiver(self._owner_changed, signal_name="NameOwnerChanged",
                                dbus_interface="org.freedesktop.DBus", path="/org/freedesktop/DBus")

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(sorted(self.items), signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(bool(self.hosts)),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(INTROSPECT_IFACE, out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self._properties()
        if interface != WATCHER_IFACE or name not in props:
            raise dbus.exceptions.DBusException("no such property " + name,
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        return props[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties() if interface in (WATCHER_IFACE, "") else {}

    @dbus.service.method(PROPS_IFACE, in_signature="ssv")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")

    @dbus.service.method(WATCHER_IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items register either a bus name (the item at /StatusNotifierItem) or an object path on
        # the caller's own connection.
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        key = name + path
        self.items[key] = (name, path, sender)
        emit("item-registered", service=name, path=path, sender=sender)
        self.StatusNotifierItemRegistered(key)

    @dbus.service.method(WATCHER_IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierHost(self, service, sender=None):
        first = not self.hosts
        self.hosts.add((service, sender))
        if first:
            self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemRegistered(self, key):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, key):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _owner_changed(self, name, old_owner, new_owner):
        if new_owner:
            return
        # An item is gone when its registered name or its registering connection goes away.
        for key, (service, path, sender) in list(self.items.items()):
            if name in (service, sender):
                del self.items[key]
                emit("item-unregistered", service=service, path=path)
                self.StatusNotifierItemUnregistered(key)


class ClientTracker:
    """Tells which process each bus client belongs to, when it comes and when it goes."""

    def __init__(self, bus):
        self.bus = bus
        self.pids = {}
        bus.add_signal_receiver(self._owner_changed, signal_name="NameOwnerChanged",
                                dbus_interface="org.freedesktop.DBus", path="/org/freedesktop/DBus")

    def _owner_changed(self, name, old_owner, new_owner):
        if not name.startswith(":") or name == self.bus.get_unique_name():
            return
        if new_owner:
            try:
                pid = int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                 "GetConnectionUnixProcessID", "s", (name,)))
            except dbus.exceptions.DBusException:
                pid = None  # already gone again
            self.pids[name] = pid
            emit("client-new", name=str(name), pid=pid)
        else:
            emit("client-gone", name=str(name), pid=self.pids.pop(name, None))


class Host(dbus.service.Object):
    """A host only needs to exist under its name; the fake shows nothing."""

    def __init__(self, bus, name):
        super().__init__(bus, "/StatusNotifierHost")
        self.name = name


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, NOTIFY_PATH)
        self.next_id = 1

    @dbus.service.method(NOTIFY_IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        nid = int(replaces_id) or self.next_id
        if not replaces_id:
            self.next_id += 1
        emit("notify", id=nid, app_name=str(app_name), replaces_id=int(replaces_id), app_icon=str(app_icon),
             summary=str(summary), body=str(body), actions=plain(actions), hints=plain(hints),
             expire_timeout=int(expire_timeout))
        return dbus.UInt32(nid)

    @dbus.service.method(NOTIFY_IFACE, in_signature="u")
    def CloseNotification(self, nid):
        emit("close-notification", id=int(nid))
        self.NotificationClosed(nid, 3)

    @dbus.service.method(NOTIFY_IFACE, out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(NOTIFY_IFACE, out_signature="ssss", sender_keyword="sender")
    def GetServerInformation(self, sender=None):
        # Also the tests' barrier: a client's earlier calls have all arrived before this one.
        emit("server-information", sender=sender)
        return ("fake-notifications", "vaxo-tests", "1.0", "1.2")

    @dbus.service.signal(NOTIFY_IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NOTIFY_IFACE, signature="us")
    def ActionInvoked(self, nid, action_key):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default=os.environ.get("DBUS_SESSION_BUS_ADDRESS"))
    parser.add_argument("--no-watcher", action="store_true", help="no StatusNotifier watcher at all")
    parser.add_argument("--no-host", action="store_true", help="a watcher without a registered host")
    parser.add_argument("--no-notifications", action="store_true")
    args = parser.parse_args()
    if not args.address:
        parser.error("no bus address")

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    loop = GLib.MainLoop()
    keep = [ClientTracker(bus)]

    if not args.no_watcher:
        watcher = Watcher(bus)
        keep.append(watcher)
        # Own the name only once the object answers, so a client that sees the name sees it whole.
        keep.append(dbus.service.BusName(WATCHER_NAME, bus, do_not_queue=True))
        if not args.no_host:
            host_name = f"org.kde.StatusNotifierHost-{os.getpid()}"
            keep.append(Host(bus, host_name))
            keep.append(dbus.service.BusName(host_name, bus, do_not_queue=True))
            watcher.RegisterStatusNotifierHost(host_name, sender=bus.get_unique_name())
    if not args.no_notifications:
        keep.append(Notifications(bus))
        keep.append(dbus.service.BusName(NOTIFY_NAME, bus, do_not_queue=True))

    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, sig, loop.quit)

    def on_input(fd, condition):
        if os.read(fd, 4096):
            return True
        loop.quit()  # the test has let go of us
        return False
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_ERR | GLib.IO_IN, on_input)
    emit("ready", watcher=not args.no_watcher, host=not (args.no_watcher or args.no_host),
         notifications=not args.no_notifications)
    loop.run()


if __name__ == "__main__":
    main()
