"""The session every GUI test of the desktop program runs in.

A private X server (Xvfb on a free display, reached only with a cookie), a private session bus
with gnome-keyring's Secret Service unlocked, a scratch home and runtime folder, and `Vaxo` run
as an unprivileged user (root would hide permission faults) with Qt Quick's software renderer.
With a lab, `Vaxo` and the real service run in the lab's client namespace, and the client's
deployment settings point at the lab's web-API double with the lab's certificate authority.

    with GuiSession(lab=LabNetwork("g")) as session:
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log("Application: Created main window")
        session.screenshot("main-page")

Screenshots go to <build>/test-screenshots as PNG files, to be looked at. Every log line of
`Vaxo` that names one of our own QML files (qrc:/qml/...) is a warning; `VaxoRun.qml_warnings()`
lists them and `GuiSession.close()` fails the test when there are any.
"""

import contextlib
import json
import os
import re
import secrets
import select
import shutil
import signal
import subprocess
import time
from pathlib import Path

from vaxo_testing import BIN_DIR, BUILD_DIR, Daemon, LineReader, Workspace, bound, holds_within
from x11 import Display

LAB_SCRIPT = Path(__file__).resolve().parents[1] / "lab" / "lab.sh"
SCREENSHOT_DIR = BUILD_DIR / "test-screenshots"
SETPRIV = "/usr/bin/setpriv"
SUPPORT_DIR = Path(__file__).resolve().parent
FAKE_LOGIND = SUPPORT_DIR / "fake_logind.py"
# What the test user runs of this folder (the fake tray host; the tray menu reader and what it
# imports): copied into the session's workspace, because the checkout may be closed to others
# (a clone under /root, a folder made by mktemp -d).
USER_HELPERS = ("fake_tray_host.py", "tray_menu.py", "tray_testing.py", "vaxo_testing.py")
# A system bus of the test's own: anyone may talk to anyone, as on a bus with only our programs.
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""
# The test user: nobody. It owns nothing on the machine, so every file it can reach was made
# reachable on purpose.
TEST_UID = 65534
TEST_GID = 65534
KEYRING_PASSWORD = "pw"

# The OpenGL driver stack behind the GL dispatch library (which Qt's GUI library links in any
# case), as a process's memory map names its files.
OPENGL_DRIVER = re.compile(r"/(libGLX_mesa\.so|[a-z0-9_]+_dri\.so|libLLVM[-.][^/]*)$")

# A line of the client log: "[<time>|<type>] <message>".
LOG_LINE = re.compile(r"^\[(?P<time>[^|\]]*)\|(?P<type>[a-z]+)\] (?P<message>.*)$")


def qt_ini_string(text):
    """A value for Qt's INI format: quoted, with line ends and quotes escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def mapped_files(pid, pattern):
    """The files in the memory map of process `pid` whose path matches `pattern`."""
    lines = Path(f"/proc/{pid}/maps").read_text().splitlines()
    return sorted({line.split()[-1] for line in lines if pattern.search(line)})


def wait_until(check, timeout, what):
    """`check`'s result once it holds (a state with no event to wait on: a name on a bus, a file
    that appears; see holds_within); fails the test with `what` when it does not."""
    result = holds_within(check, timeout)
    if not result:
        raise AssertionError(f"{what} within {bound(timeout)}s")
    return result


class LabNetwork:
    """lab.sh up/down under a name of its own; `facts` holds what `lab.sh env` prints. The
    web-API double's scenario and request record are reachable through it."""

    def __init__(self, prefix="g", gateway=False):
        """`gateway`: the client reaches the servers through a router, not on their link."""
        self.name = f"{prefix}{os.getpid() % 100000}"
        options = ["--gateway"] if gateway else []
        subprocess.run([str(LAB_SCRIPT), "up", self.name, *options], check=True, capture_output=True,
                       timeout=bound(20))
        try:
            out = subprocess.run([str(LAB_SCRIPT), "env", self.name], check=True, capture_output=True, text=True,
                                 timeout=bound(10)).stdout
            self.facts = dict(line.split("=", 1) for line in out.split())
        except Exception:
            self.close()
            raise

    def __getitem__(self, key):
        return self.facts[key]

    @property
    def client_ns(self):
        return self.facts["LAB_CLIENT_NS"]

    def in_client(self, *args):
        return ["/usr/sbin/ip", "netns", "exec", self.client_ns, *[str(a) for a in args]]

    def scenario(self, routes):
        path = Path(self.facts["LAB_WEBAPI_SCENARIO"])
        temporary = path.with_suffix(".new")
        temporary.write_text(json.dumps(routes))
        os.replace(temporary, path)

    def requests(self, since=0, route=None):
        path = Path(self.facts["LAB_WEBAPI_RECORD"])
        # The double may be writing a long entry (a support message with its archive) right now:
        # only lines it has ended count.
        lines = path.read_text().split("\n")[:-1] if path.exists() else []
        entries = [json.loads(line) for line in lines]
        return [e for e in entries[since:] if route is None or e["route"] == route]

    def wg(self, *args, check=True):
        """`wg` with the lab's WireGuard sockets, where its server's device is found (they are
        the lab's own); its standard output."""
        return subprocess.run([str(LAB_SCRIPT), "wg", self.name, *map(str, args)], check=check, capture_output=True,
                              text=True, timeout=bound(30)).stdout

    @contextlib.contextmanager
    def web_fins_lost(self):
        """While it lasts, the FIN-only packets of the web-API double's HTTPS side never leave the
        server namespace: its close of a kept-alive connection does not reach the client, as
        behind a NAT or firewall that forgot the connection (the client learns of it from the
        reset that answers its next request there)."""
        table = f"vaxo_lost_fins_{os.getpid()}"
        server = ["/usr/sbin/ip", "netns", "exec", self.facts["LAB_SERVER_NS"], "/usr/sbin/nft"]
        rules = (f"table inet {table} {{\n chain out {{\n  type filter hook output priority 0;\n"
                 f"  tcp sport 443 tcp flags & (fin | syn | rst | psh) == fin drop\n }}\n}}\n")
        subprocess.run([*server, "-f", "-"], input=rules, text=True, check=True, capture_output=True,
                       timeout=bound(10))
        try:
            yield
        finally:
            subprocess.run([*server, "delete", "table", "inet", table], capture_output=True, timeout=bound(10))

    def pings(self):
        """The echo requests the lab's data-centre responder saw, as recorded."""
        path = Path(self.facts["LAB_PING_RECORD"])
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def close(self):
        subprocess.run([str(LAB_SCRIPT), "down", self.name], capture_output=True, timeout=bound(20))


def screenshot_of(server, name):
    """The whole screen of `server` (a display: see GuiSession's `x_server`) as
    <build>/test-screenshots/<name>.png."""
    SCREENSHOT_DIR.mkdir(parents=True, exist_ok=True)
    path = SCREENSHOT_DIR / f"{name}.png"
    subprocess.run(["/usr/bin/import", "-window", "root", str(path)], env=dict(os.environ, **server.env), check=True,
                   timeout=bound(30), capture_output=True)
    return path


def xdotool_on(server, *args):
    """xdotool on the display `server`."""
    return subprocess.run(["/usr/bin/xdotool", *map(str, args)], env=dict(os.environ, **server.env),
                          capture_output=True, text=True, timeout=bound(30))


def _xauth_entry(family, address, number, name, data):
    def field(value):
        return len(value).to_bytes(2, "big") + value
    return family.to_bytes(2, "big") + field(address) + field(number) + field(name) + field(data)


class XServer:
    """Xvfb on a display number it picks itself; only holders of the cookie get in."""

    FAMILY_WILD = 0xFFFF

    def __init__(self, folder, owner, screen="1280x1024x24"):
        cookie = secrets.token_bytes(16)
        server_auth = folder / "xvfb.auth"
        server_auth.write_bytes(_xauth_entry(self.FAMILY_WILD, b"", b"0", b"MIT-MAGIC-COOKIE-1", cookie))
        server_auth.chmod(0o600)
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["/usr/bin/Xvfb", "-displayfd", str(write_end), "-auth", str(server_auth), "-nolisten", "tcp",
                 "-screen", "0", screen, "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            os.close(write_end)
            number = b""
            deadline = time.monotonic() + bound(10)
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    raise AssertionError("Xvfb did not report its display")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        # The clients' copy names the display, so that both Xlib and xcb pick it.
        self.authority = folder / "Xauthority"
        self.authority.write_bytes(_xauth_entry(self.FAMILY_WILD, b"", number.strip(), b"MIT-MAGIC-COOKIE-1", cookie))
        os.chown(self.authority, *owner)
        self.authority.chmod(0o600)

    @property
    def env(self):
        return {"DISPLAY": self.display, "XAUTHORITY": str(self.authority)}

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=bound(10))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class VaxoRun:
    """One run of `Vaxo`: its process, standard error and this run's client log."""

    def __init__(self, session, args, env, capture_output=False):
        self.session = session
        self.logs_before = set(session.log_dir.glob("*.client.log")) if session.log_dir.exists() else set()
        prefix = session.lab.in_client() if session.lab else []
        argv = [*prefix, SETPRIV, f"--reuid={session.uid}", f"--regid={session.gid}", "--clear-groups", "--",
                str(session.workspace.program / "Vaxo"), *args]
        self.started = time.monotonic()
        # A session of its own, as a desktop's programs have: a terminal's Ctrl-C meant for the
        # run command reaches the run, which ends the program as the desktop session's end does
        # (the program closes its tunnel), instead of killing it behind the run's back.
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE if capture_output else subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        self.stderr = LineReader(self.process.stderr)
        self.stdout = LineReader(self.process.stdout) if capture_output else None
        self._log = None

    @property
    def log_file(self):
        """This run's client log, once the program has made it."""
        if self._log is None:
            fresh = set(self.session.log_dir.glob("*.client.log")) - self.logs_before if self.session.log_dir.exists() else set()
            if len(fresh) > 1:
                raise AssertionError(f"more than one new client log: {sorted(fresh)}")
            self._log = next(iter(fresh), None)
        return self._log

    def log_lines(self):
        path = self.log_file
        return path.read_text(errors="replace").splitlines() if path else []

    def messages(self):
        return [m.group("message") for m in map(LOG_LINE.match, self.log_lines()) if m]

    def wait_log(self, pattern, timeout=30.0, start=0):
        """Waits for a log message equal to `pattern` (or matching a compiled regex); returns
        its index among the messages."""
        matches = pattern.search if isinstance(pattern, re.Pattern) else (lambda m: m == pattern)

        def found():
            for index, message in enumerate(self.messages()[start:], start):
                if matches(message):
                    return index + 1
            if self.process.poll() is not None:
                raise AssertionError(f"Vaxo exited with {self.process.returncode} before {pattern!r}:\n"
                                     + "\n".join(self.stderr.snapshot()[-30:] + self.log_lines()[-40:]))
            return None

        try:
            return wait_until(found, timeout, f"no log message {pattern!r}") - 1
        except AssertionError as error:
            raise AssertionError(f"{error}\n--- log tail:\n" + "\n".join(self.log_lines()[-40:])
                                 + "\n--- standard error tail:\n" + "\n".join(self.stderr.snapshot()[-30:])
                                 + "\n--- threads:\n" + self.threads()) from None

    def threads(self):
        """Where each of the program's threads waits (name, kernel wait channel, system call):
        the witness of a start that hangs before the log is open."""
        lines = []
        for task in sorted(Path(f"/proc/{self.process.pid}/task").glob("*")):
            try:
                lines.append(" ".join((task.name, (task / "comm").read_text().strip(),
                                       (task / "wchan").read_text().strip() or "-",
                                       (task / "syscall").read_text().split(" ")[0].strip())))
            except OSError:
                continue
        return "\n".join(lines)

    def qml_warnings(self):
        """Log lines about our own QML files, and a page that did not load."""
        return [line for line in self.log_lines() + self.stderr.snapshot()
                if "qrc:/qml/" in line or "Status: Error" in line]

    def stdout_text(self):
        return "\n".join(self.stdout.snapshot()) if self.stdout else ""

    def wait(self, timeout=30.0):
        """The exit code; `timeout` is stretched by SLOWDOWN."""
        try:
            code = self.process.wait(timeout=bound(timeout))
        finally:
            self.kill()
        self.stderr.finish()
        if self.stdout:
            self.stdout.finish()
        return code

    def terminate(self, timeout=10.0):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class GuiSession:
    """Everything a GUI test of `Vaxo` needs; see the module's description."""

    def __init__(self, lab=None, screen="1280x1024x24", uid=TEST_UID, gid=TEST_GID, keyring=True, tray=False,
                 logind=False, wireguard=False, x_server=XServer):
        """`tray`: the desktop's tray and notification service, faked on the session bus
        (tests/support/fake_tray_host.py), so that the program's tray icon is shown.
        `logind`: a system bus of the session's own with logind's sleep side faked on it
        (tests/support/fake_logind.py). Without it the program finds no system bus at all (it
        never reaches the machine's).
        `wireguard`: the real wg-pilot in the program folder (a copy of its own); it brings up
        wg-vaxo in the lab's client namespace, with the service's own WireGuard socket folder.
        `x_server(folder, owner, screen)`: the display the program is shown on (an object with
        `display`, `authority`, `env` and `close()`); a private Xvfb unless given."""
        self.lab = lab
        self.wireguard = wireguard
        self.uid, self.gid = uid, gid
        self.runs = []
        self.daemon = None
        self.bus = self.keyring = self.xserver = self.tray = None
        self.system_bus = self.logind = None
        self.resolver_mount = None
        self.workspace = Workspace(programs=(), test_programs=())
        try:
            self._stage_program_folder()
            self.helpers = self._stage_user_helpers()
            self.home = self._user_folder(self.workspace.top / "home", 0o700)
            self.runtime = self._user_folder(self.workspace.top / "run", 0o700)
            self._user_folder(self.home / ".config" / "Vaxo Labs", 0o700)
            self.xserver = x_server(self.workspace.top, (uid, gid), screen)
            if keyring or tray:
                self._start_session_bus()
            if tray:
                self._start_tray()
            if logind:
                self._start_logind()
        except Exception:
            self.close(check=False)
            raise

    # --- set-up ----------------------------------------------------------------------------

    def _stage_program_folder(self):
        """The program folder as installed, each file linked (or copied across file systems)."""
        def link_or_copy(source, target):
            try:
                os.link(source, target)
            except OSError:
                shutil.copy2(source, target)
        shutil.copytree(BIN_DIR, self.workspace.program, dirs_exist_ok=True, copy_function=link_or_copy)
        # The real wg-pilot ends every wg-pilot run from the same file, other tests' too: a
        # linked one would reach theirs. Without WireGuard the driver's start-up request for a
        # tunnel of an earlier run gets a stand-in; with it, a copy of its own.
        wg_pilot = self.workspace.program / "wg-pilot"
        wg_pilot.unlink()
        if self.wireguard:
            shutil.copy2(BIN_DIR / "wg-pilot", wg_pilot)
        else:
            self.workspace.add_script("wg-pilot", "#!/bin/sh\nexit 0\n")
        for folder in (self.workspace.top, self.workspace.root, self.workspace.program):
            folder.chmod(0o755)

    def _stage_user_helpers(self):
        folder = self.workspace.top / "support"
        folder.mkdir(mode=0o755)
        for name in USER_HELPERS:
            shutil.copyfile(SUPPORT_DIR / name, folder / name)
            (folder / name).chmod(0o644)
        return folder

    def _user_folder(self, path, mode):
        path.mkdir(parents=True, exist_ok=True)
        for part in [path, *path.parents]:
            if part == self.workspace.top:
                break
            os.chown(part, self.uid, self.gid)
        path.chmod(mode)
        return path

    def programs_running(self, name):
        """The processes that run the session's program `name`, whoever started them."""
        program = str(self.workspace.program / name)
        found = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.readlink(entry / "exe") == program:
                    found.append(int(entry.name))
            except OSError:
                pass
        return found

    def as_user(self, *argv):
        return [SETPRIV, f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--", *map(str, argv)]

    @property
    def user_env(self):
        env = {"HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.runtime), "PATH": "/usr/bin:/bin",
               "LANG": "C.UTF-8", "USER": "nobody", "LOGNAME": "nobody"}
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def _start_session_bus(self):
        socket_path = self.runtime / "bus"
        self.bus_address = f"unix:path={socket_path}"
        self.bus = subprocess.Popen(
            self.as_user("/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                         f"--address={self.bus_address}", "--print-address"),
            env=self.user_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        line = self.bus.stdout.readline()
        if not line.startswith("unix:"):
            raise AssertionError(f"the session bus did not start: {line!r}")
        keyring_log = self.workspace.top / "keyring.log"

        def start_keyring():
            with open(keyring_log, "ab") as log:
                self.keyring = subprocess.Popen(
                    self.as_user("/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"),
                    env=self.user_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=log,
                    start_new_session=True)
            self.keyring.stdin.write(KEYRING_PASSWORD.encode())
            self.keyring.stdin.close()

        start_keyring()
        restarted = []  # the exit codes of a daemon that ended on its way up

        def secret_service_call(*argv):
            return subprocess.run(
                self.as_user("/usr/bin/dbus-send", "--session", "--print-reply", *argv),
                env=self.user_env, capture_output=True, text=True, timeout=bound(10)).stdout

        def secret_service_up():
            # Up is more than the bus name: the default collection must exist and be open (the
            # password read from standard input unlocks it), or the program's first store asks
            # for a prompt no one answers.
            if "boolean true" not in secret_service_call(
                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                    "string:org.freedesktop.secrets"):
                return False
            alias = secret_service_call("--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                        "org.freedesktop.Secret.Service.ReadAlias", "string:default")
            if "/org/freedesktop/secrets/collection/" not in alias:
                return False
            return "boolean false" in secret_service_call(
                "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
                "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Locked")

        def keyring_up():
            # A daemon that ends on its way up is started once more; what it said goes into the
            # failure, which is otherwise silent about why the collection never opened.
            if self.keyring.poll() is not None and not restarted:
                restarted.append(self.keyring.returncode)
                start_keyring()
            return secret_service_up()

        try:
            wait_until(keyring_up, 30, "the Secret Service did not come up with its default collection open")
        except AssertionError as error:
            state = "running" if self.keyring.poll() is None else f"ended with {self.keyring.returncode}"
            raise AssertionError(f"{error}; gnome-keyring-daemon {state} (restarted after {restarted or 'nothing'}),"
                                 f" it said: {keyring_log.read_text(errors='replace')[-2000:]!r}") from None

    def _start_tray(self):
        # Its standard input stays open for its whole life: it ends when the session lets go.
        self.tray = subprocess.Popen(
            self.as_user("/usr/bin/python3", self.helpers / "fake_tray_host.py", "--address", self.bus_address),
            env=self.user_env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.tray_events = LineReader(self.tray.stdout)
        self.wait_tray_event("ready")

    def _start_logind(self):
        socket_path = self.workspace.top / "system_bus_socket"
        config = self.workspace.top / "system-bus.conf"
        config.write_text(SYSTEM_BUS_CONFIG.format(socket=socket_path))
        self.system_bus_address = f"unix:path={socket_path}"
        self.system_bus = subprocess.Popen(
            ["/usr/bin/dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile", "--print-address"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        line = self.system_bus.stdout.readline()
        if not line.startswith("unix:"):
            raise AssertionError(f"the system bus did not start: {line!r}")
        # The program runs as the test user; root made the socket.
        socket_path.chmod(0o666)
        self.logind = subprocess.Popen(
            ["/usr/bin/python3", FAKE_LOGIND, "--address", self.system_bus_address],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.logind_events = LineReader(self.logind.stdout)
        self.wait_logind_event("ready")

    def wait_logind_event(self, event, timeout=30.0, start=0, **fields):
        """Waits for an event of the fake logind (a JSON line) with the given fields; returns it."""
        def matches(line):
            if not line.startswith("{"):
                return False
            entry = json.loads(line)
            return entry["event"] == event and all(entry.get(k) == v for k, v in fields.items())
        index = self.logind_events.wait_for(matches, timeout, start)
        return json.loads(self.logind_events.snapshot()[index])

    def logind_mark(self):
        return len(self.logind_events.snapshot())

    def system_sleep(self, start):
        """logind announces a sleep (True) or the wake-up (False); returns the event mark
        before it."""
        mark = self.logind_mark()
        self.logind.stdin.write(b"sleep\n" if start else b"wake\n")
        self.logind.stdin.flush()
        self.wait_logind_event("prepare-for-sleep", start=mark)
        return mark

    def wait_tray_event(self, event, timeout=30.0, start=0):
        """Waits for an event of the fake tray host (a JSON line); returns it."""
        index = self.tray_events.wait_for(lambda line: line.startswith("{") and json.loads(line)["event"] == event,
                                          timeout, start)
        return json.loads(self.tray_events.snapshot()[index])

    def activate_tray_item(self):
        """A left click on the program's tray icon, as the tray host sends it."""
        item = self.wait_tray_event("item-registered")
        subprocess.run(self.as_user("/usr/bin/dbus-send", "--session", "--type=method_call",
                                    f"--dest={item['service']}", item["path"],
                                    "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"),
                       env=self.user_env, check=True, capture_output=True, timeout=bound(10))

    def _tray_menu(self, *command):
        item = self.wait_tray_event("item-registered")
        answer = subprocess.run(
            self.as_user("/usr/bin/python3", self.helpers / "tray_menu.py", "--address", self.bus_address,
                         "--service", item["service"], "--path", item["path"], *command),
            env=dict(self.user_env, PYTHONPATH=str(self.helpers)), capture_output=True, text=True,
            timeout=bound(30))
        if answer.returncode != 0:
            raise AssertionError(f"tray menu {command}: {answer.stderr}")
        return answer.stdout

    def tray_menu(self):
        """The visible entries of the program's tray menu, as a tray host reads them:
        ["Connect", "Show", "-", "Quit"] (a disabled entry reads "Connect (disabled)")."""
        return json.loads(self._tray_menu("texts"))

    def click_tray_menu(self, label):
        """Picks an entry of the program's tray menu, as a tray host does; returns the moment the
        click was sent (seconds since 1970)."""
        return json.loads(self._tray_menu("click", label))

    def tray_tool_tip(self):
        """The title of the program's tray tool tip, as a tray host reads it."""
        return json.loads(self._tray_menu("tool-tip"))

    def tray_notifications(self, start=0):
        """(summary, body) of every notification the fake notification service got."""
        events = (json.loads(line) for line in self.tray_events.snapshot()[start:] if line.startswith("{"))
        return [(e["summary"], e["body"]) for e in events if e["event"] == "notify"]

    def wait_tray_clients_gone(self, pid, timeout=30.0):
        """Waits until every session-bus connection of process `pid` has left (call it once the
        process has ended): everything it sent to the fakes has then arrived."""
        def all_gone(_line):
            events = [json.loads(line) for line in self.tray_events.snapshot() if line.startswith("{")]
            opened = {e["name"] for e in events if e["event"] == "client-new" and e["pid"] == pid}
            gone = {e["name"] for e in events if e["event"] == "client-gone"}
            return bool(opened) and opened <= gone
        self.tray_events.wait_for(all_gone, timeout)

    def configure(self, deployment=None, general=None, credentials=None, more_deployment=None):
        """Writes the client's settings file: the [Deployment] values (the lab's, when there is
        a lab, unless given, with `more_deployment` added) and [General] keys. `credentials`
        (user, password) are left where an earlier version kept them; the program moves them
        into the credential store."""
        general = dict(general or {})
        if credentials:
            text = json.dumps({"username": credentials[0], "password": credentials[1]}, separators=(",", ":"))
            general["user"] = qt_ini_string(text)
        if deployment is None and self.lab is not None:
            lab = self.lab
            deployment = {"webApiAddress": lab["LAB_API_ADDRESS"], "ipv6EchoAddress": lab["LAB_IPV6_ECHO_ADDRESS"],
                          "statusHost": lab["LAB_STATUS_HOST"], "leakTestDomain": lab["LAB_LEAK_DOMAIN"],
                          "webSiteAddress": lab["LAB_WEBSITE_ADDRESS"], "probeServerAddress": lab["LAB_PROBE_SERVER"],
                          "webCertificateAuthority": qt_ini_string(Path(lab["LAB_WEB_CA"]).read_text()),
                          # The lab's OpenVPN servers: their authority and static key, and the
                          # server that wraps its control channel with tls-crypt.
                          "openVpnCertificateAuthority": qt_ini_string(Path(lab["LAB_CA"]).read_text()),
                          "openVpnStaticKey": qt_ini_string(Path(lab["LAB_STATIC_KEY"]).read_text()),
                          "specialServerAddress": lab["LAB_SPECIAL_SERVER_IP"],
                          # The resolvers the lab's WireGuard server holds for its clients.
                          "serviceDnsIPv4": qt_ini_string(lab["LAB_WG_DNS"].replace(",", ", "))}
        if more_deployment:
            deployment = {**(deployment or {}), **more_deployment}
        lines = []
        if general:
            lines += ["[General]", *(f"{key}={value}" for key, value in general.items()), ""]
        if deployment:
            lines += ["[Deployment]", *(f"{key}={value}" for key, value in deployment.items()), ""]
        path = self.settings_file
        path.write_text("\n".join(lines))
        os.chown(path, self.uid, self.gid)

    @property
    def settings_file(self):
        return self.home / ".config" / "Vaxo Labs" / "VAXO Client.conf"

    @property
    def log_dir(self):
        return self.home / ".local" / "share" / "VAXO" / "logs"

    def share_namespace_resolver(self):
        """Binds the lab client namespace's resolver file (the one its programs resolve names
        with) at the session's system root, where the service's DNS tool and the program's
        DNS-leak guard find the machine's resolver file. The tool rewrites the file in place, so
        what it writes is what the namespace resolves with. Call before the service and `Vaxo`
        start: they take the mounts of their start. `close()` takes it away again. Returns the
        lab's file."""
        lab_file = Path(self.lab["LAB_CLIENT_RESOLV_CONF"])
        target = self.workspace.root / "etc" / "resolv.conf"
        target.parent.mkdir(mode=0o755, parents=True, exist_ok=True)
        target.touch()
        subprocess.run(["/usr/bin/mount", "--bind", str(lab_file), str(target)], check=True, capture_output=True,
                       timeout=bound(10))
        self.resolver_mount = target
        return lab_file

    # --- programs --------------------------------------------------------------------------

    def start_service(self):
        """The real service in the console, in the lab's client namespace when there is a lab."""
        prefix = self.lab.in_client() if self.lab else ()
        self.daemon = Daemon(self.workspace, prefix=prefix)
        self.daemon.wait_listening(timeout=15)
        return self.daemon

    def vaxo_env(self, **extra):
        env = dict(self.user_env)
        env.update(self.xserver.env)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = (self.system_bus_address if self.system_bus
                                          else f"unix:path={self.workspace.top / 'no-system-bus'}")
        env.update(VAXO_SYSTEM_ROOT=str(self.workspace.root), QT_QUICK_BACKEND="software",
                   XDG_CONFIG_HOME=str(self.home / ".config"), XDG_DATA_HOME=str(self.home / ".local" / "share"))
        env.update(extra)
        return {key: value for key, value in env.items() if value is not None}

    def start_vaxo(self, *args, capture_output=False, **env):
        run = VaxoRun(self, args, self.vaxo_env(**env), capture_output)
        self.runs.append(run)
        return run

    def screenshot(self, name):
        """The whole screen as <build>/test-screenshots/<name>.png."""
        return screenshot_of(self.xserver, name)

    def display(self):
        """A connection of our own to the session's display (an x11.Display)."""
        # Xlib reads the cookie file's name from the environment when it opens the display.
        os.environ["XAUTHORITY"] = str(self.xserver.authority)
        return Display(self.xserver.display)

    def xdotool(self, *args):
        return xdotool_on(self.xserver, *args)

    # --- tear-down -------------------------------------------------------------------------

    def close(self, check=True, keep_logs=False):
        """`keep_logs`: copy the program's and the service's logs to build/test-logs/<test>/
        first (a failed test's only witnesses once the workspace is gone)."""
        warnings = []
        for run in self.runs:
            run.kill()
            warnings += run.qml_warnings()
        if self.daemon is not None and self.daemon.process.poll() is None:
            try:
                self.daemon.stop(timeout=10)
            except Exception:
                pass
        self._end_programs_left()
        if self.tray is not None and self.tray.poll() is None:
            self.tray.stdin.close()
        if self.logind is not None and self.logind.poll() is None:
            self.logind.stdin.close()
        for process in (self.tray, self.logind, self.system_bus, self.keyring, self.bus):
            if process is not None and process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=bound(10))
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        if self.xserver is not None:
            self.xserver.close()
        if self.resolver_mount is not None:
            subprocess.run(["/usr/bin/umount", "--lazy", str(self.resolver_mount)], capture_output=True,
                           timeout=bound(10))
            self.resolver_mount = None
        if keep_logs:
            self._keep_logs()
        self.workspace.cleanup()
        if check and warnings:
            raise AssertionError("QML warnings from our own files:\n" + "\n".join(warnings))

    def _end_programs_left(self):
        """Ends what still runs from this session's program folder: wg-pilot runs detached from
        the service and outlives it when a test ends with its tunnel up."""
        def left():
            found = []
            for entry in Path("/proc").iterdir():
                try:
                    if entry.name.isdigit() and os.readlink(entry / "exe").startswith(f"{self.workspace.program}/"):
                        found.append(int(entry.name))
                except OSError:
                    pass
            return found

        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in left():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            try:
                wait_until(lambda: not left(), 10, "programs of the session still run")
                return
            except AssertionError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.close(check=kind is None, keep_logs=kind is not None)

    def _keep_logs(self):
        test = os.environ.get("PYTEST_CURRENT_TEST", "session").split(" ")[0]
        target = BUILD_DIR / "test-logs" / re.sub(r"[^\w.-]+", "_", test)
        shutil.rmtree(target, ignore_errors=True)
        for name, folder in (("client", self.log_dir), ("service", self.workspace.log_dir)):
            if folder.exists():
                shutil.copytree(folder, target / name, dirs_exist_ok=True)
