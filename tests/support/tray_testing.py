"""A desktop session of our own for GUI tests: a private session bus, an X display (Xvfb), the fake
tray host and notification service of fake_tray_host.py, and readers of what a program shows there
over D-Bus: its StatusNotifier item (icon, tool tip, clicks) and its dbusmenu (entries, clicks).

    with DesktopSession() as desktop:             # bus + display + fakes with a tray host
        program = start your program with desktop.env
        item = desktop.wait_item()                 # the program's registered tray item
        item.menu().entries()                      # [MenuEntry(label="Connect", enabled=True, ...), ...]
        item.menu().click("Connect")
        desktop.host.wait_event("notify", summary="...")
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from dataclasses import dataclass
from pathlib import Path

import dbus

from vaxo_testing import LineReader, bound

FAKE_HOST = Path(__file__).resolve().parent / "fake_tray_host.py"
PYTHON = "/usr/bin/python3"  # the Debian interpreter has python3-dbus and python3-gi

# A session bus that starts nothing on demand: a test sees only the services it started itself.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    """A dbus-daemon of the test's own, in a temp folder, without service activation."""

    def __init__(self, folder):
        self.folder = Path(folder)
        config = self.folder / "bus.conf"
        config.write_text(BUS_CONFIG.format(folder=self.folder))
        self.process = subprocess.Popen(["/usr/bin/dbus-daemon", f"--config-file={config}", "--nofork",
                                         "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        # The address is printed once the bus listens.
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon did not start")

    def connect(self):
        return dbus.bus.BusConnection(self.address)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=bound(10))


class VirtualDisplay:
    """An Xvfb on the first free display number (Xvfb picks it and tells it once it accepts clients)."""

    def __init__(self, size="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["/usr/bin/Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                         "-screen", "0", size], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=bound(10))


class FakeTrayHost:
    """fake_tray_host.py on a bus; its events (JSON lines) collected for the test to wait on."""

    def __init__(self, address, watcher=True, host=True, notifications=True):
        argv = [PYTHON, str(FAKE_HOST), "--address", address]
        if not watcher:
            argv.append("--no-watcher")
        if not host:
            argv.append("--no-host")
        if not notifications:
            argv.append("--no-notifications")
        # Its standard input stays open for its whole life: it ends when the test lets go of it.
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.output = LineReader(self.process.stdout)
        self.wait_event("ready")

    def events(self, event=None):
        found = [json.loads(line) for line in self.output.snapshot() if line.startswith("{")]
        return [e for e in found if event is None or e["event"] == event]

    def mark(self):
        """A position in the event stream, to wait for events after it."""
        return len(self.output.snapshot())

    def wait_event(self, event, start=0, timeout=10.0, **fields):
        """Waits for an event of that name whose fields have the given values; returns it."""
        def matches(line):
            if not line.startswith("{"):
                return False
            found = json.loads(line)
            return found["event"] == event and all(found.get(k) == v for k, v in fields.items())
        index = self.output.wait_for(matches, timeout, start)
        return json.loads(self.output.snapshot()[index])

    def events_between(self, event, start, end):
        lines = self.output.snapshot()[start:end]
        return [e for e in (json.loads(line) for line in lines if line.startswith("{")) if e["event"] == event]

    def wait_clients_gone(self, pid, start=0, timeout=10.0):
        """Waits until every bus connection that process `pid` opened has left the bus (call it
        once the process has ended): everything the process sent here has then arrived."""
        def all_gone(_line):
            lines = self.output.snapshot()[start:]
            events = [json.loads(line) for line in lines if line.startswith("{")]
            opened = {e["name"] for e in events if e["event"] == "client-new" and e["pid"] == pid}
            gone = {e["name"] for e in events if e["event"] == "client-gone"}
            return bool(opened) and opened <= gone
        self.output.wait_for(all_gone, timeout, start)

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=bound(10))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.finish()


@dataclass
class MenuEntry:
    id: int
    label: str        # as shown, mnemonic marks removed ("Connect")
    raw_label: str    # as sent ("_Connect")
    enabled: bool
    visible: bool
    separator: bool

    def __str__(self):
        if self.separator:
            return "-"
        return self.label + ("" if self.enabled else " (disabled)") + ("" if self.visible else " (hidden)")


def strip_mnemonic(label):
    """dbusmenu marks the mnemonic with "_" and writes a plain underscore as "__"."""
    out, i = [], 0
    while i < len(label):
        if label[i] == "_":
            if label[i + 1:i + 2] == "_":
                out.append("_")
                i += 2
                continue
            i += 1
            continue
        out.append(label[i])
        i += 1
    return "".join(out)


class DBusMenu:
    """Reads and clicks a com.canonical.dbusmenu menu as a tray host does."""

    IFACE = "com.canonical.dbusmenu"

    def __init__(self, connection, service, path):
        self.proxy = dbus.Interface(connection.get_object(service, path, introspect=False), self.IFACE)

    def layout(self):
        revision, (root_id, root_props, children) = self.proxy.GetLayout(0, -1, dbus.Array([], signature="s"))
        return int(revision), root_props, children

    def entries(self, include_hidden=False):
        """The top-level entries in order."""
        _, _, children = self.layout()
        found = []
        for child in children:
            item_id, props, _ = child
            separator = str(props.get("type", "standard")) == "separator"
            raw = str(props.get("label", ""))
            entry = MenuEntry(id=int(item_id), label=strip_mnemonic(raw), raw_label=raw,
                              enabled=bool(props.get("enabled", True)), visible=bool(props.get("visible", True)),
                              separator=separator)
            if entry.visible or include_hidden:
                found.append(entry)
        return found

    def texts(self):
        """The visible entries as one line each: "Connect", "Quit (disabled)", "-" for a separator."""
        return [str(e) for e in self.entries()]

    def click(self, label):
        """Sends "clicked" for the entry with that label, as a host does when the user picks it;
        returns the moment it was sent (seconds since 1970)."""
        matching = [e for e in self.entries(include_hidden=True) if e.label == label]
        if not matching:
            raise AssertionError(f"no entry {label!r} in {self.texts()}")
        sent = time.time()
        self.proxy.Event(dbus.Int32(matching[0].id), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        return sent


class StatusNotifierItem:
    """A registered tray item, read and clicked as a host does."""

    IFACE = "org.kde.StatusNotifierItem"

    def __init__(self, connection, service, path="/StatusNotifierItem"):
        self.connection = connection
        self.service = service
        self.object = connection.get_object(service, path, introspect=False)

    def property(self, name):
        return self.object.Get(self.IFACE, name, dbus_interface="org.freedesktop.DBus.Properties")

    def properties(self):
        return self.object.GetAll(self.IFACE, dbus_interface="org.freedesktop.DBus.Properties")

    def tool_tip(self):
        """(title, subtitle) of the ToolTip property."""
        _, _, title, subtitle = self.property("ToolTip")
        return str(title), str(subtitle)

    def pixmaps(self):
        """The icon as sent: [(width, height, ARGB32 bytes in network order)], smallest first."""
        return sorted(((int(w), int(h), bytes(data)) for w, h, data in self.property("IconPixmap")),
                      key=lambda p: p[0])

    def largest_pixmap(self):
        return self.pixmaps()[-1]

    def menu(self):
        return DBusMenu(self.connection, self.service, str(self.property("Menu")))

    def activate(self):
        """A left click on the icon."""
        self.object.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=self.IFACE)

    def context_menu(self):
        self.object.ContextMenu(dbus.Int32(0), dbus.Int32(0), dbus_interface=self.IFACE)


def argb_pixel(pixmap, fx, fy):
    """(r, g, b, a) at a fraction of the width and height of an ARGB32 network-order pixmap."""
    width, height, data = pixmap
    x, y = int(width * fx), int(height * fy)
    offset = 4 * (y * width + x)
    a, r, g, b = data[offset:offset + 4]
    return r, g, b, a


def write_png(path, pixmap):
    """Saves an ARGB32 network-order pixmap as a PNG file (to look at what a host was sent)."""
    width, height, data = pixmap
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            a, r, g, b = data[4 * (y * width + x):4 * (y * width + x) + 4]
            row += bytes((r, g, b, a))
        rows.append(bytes(row))

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


class DesktopSession:
    """A private bus, an X display and the fake tray host, torn down together.

    `tray` False starts a watcher without a host; `watcher` False starts none (no tray at all);
    either way the notification service runs unless `notifications` is False."""

    def __init__(self, watcher=True, tray=True, notifications=True, display=True):
        self.folder = Path(tempfile.mkdtemp(prefix="vaxo-desktop-"))
        self.bus = self.display = self.host = None
        try:
            self.bus = PrivateBus(self.folder)
            self.display = VirtualDisplay() if display else None
            self.host = FakeTrayHost(self.bus.address, watcher=watcher, host=tray, notifications=notifications)
            self.connection = self.bus.connect()
        except Exception:
            self.close()
            raise
        self.home = self.folder / "home"
        (self.home / "run").mkdir(parents=True, mode=0o700)

    @property
    def env(self):
        """The environment of a program in this session: the bus, the display, a scratch home."""
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": str(self.home),
               "XDG_RUNTIME_DIR": str(self.home / "run"), "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
               "QT_QPA_PLATFORM": "xcb" if self.display else "offscreen", "QT_QUICK_BACKEND": "software"}
        if self.display:
            env["DISPLAY"] = self.display.display
        return env

    def wait_item(self, start=0, timeout=10.0):
        """The StatusNotifier item a program registered (after event index `start`)."""
        event = self.host.wait_event("item-registered", start=start, timeout=timeout)
        return StatusNotifierItem(self.connection, event["service"], event["path"])

    def close(self):
        for part in (self.host, self.display, self.bus):
            if part is not None:
                try:
                    part.close()
                except Exception as error:  # keep tearing down the rest
                    print(f"teardown: {error}", file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
