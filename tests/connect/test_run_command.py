"""The README's run command: `scripts/run.sh` brings up a lab of its own and `Vaxo` connects in
it, on a machine without a display on a private display that x11vnc serves to this machine only,
on a desktop on the user's display, in the user's language or the one asked for; the DNS-leak
guard sets the VPN's resolver and the leak test finds no leak; a second run on the same VNC port
is refused in one line. WireGuard, chosen in the window, connects through the lab's WireGuard
server, with the run's own WireGuard sockets and configuration folder. The headless road
(`--driver`, `--wireguard`) prints the connection's states and facts. Enter or Ctrl-C ends it
all with nothing of the run left."""

import contextlib
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
from pathlib import Path

import pytest

from conftest import (CONNECT, CONNECT_PROBE, CONNECT_YELLOW, LOCATION_BOX, LOCATION_ROW_Y, SETTINGS_PANEL_FOOT,
                      SETTINGS_PROTOCOL, SETTINGS_WIREGUARD, TAB_SETTINGS, Pages, buttons, centre, connect_probe,
                      is_dark_blue, route_device, vpn_dot_is_green)
from gui_session import LAB_SCRIPT, XServer, screenshot_of, wait_until, xdotool_on
from vaxo_testing import LineReader, WIREGUARD_SOCKET_FOLDER, bound, holds_within
from x11 import Display

RUN = Path(__file__).resolve().parents[2] / "scripts" / "run.sh"
# The run's program prints these of its connection.
VAXO_CONNECTED = "Vaxo: CONNECTION PROCESS COMPLETED"
VAXO_DISCONNECTED = "Vaxo: DISCONNECTION PROCESS COMPLETED"
# The VPN page's "Disconnect", in window coordinates.
DISCONNECT = (415, 573)
# The open location list highlights the row it was opened from; a spot right of its text.
HIGHLIGHT_BLUE = "#4796fd"
HIGHLIGHT_PROBE_X = 330
# wg-pilot's configuration copy of root's, where it lay before runs had folders of their own.
ROOT_PILOT_COPY = Path("/root/.config/VAXO/client/config/wg-vaxo.conf")


# The DNS-leak guard's report of the VPN's resolver set, as the run prints it.
GUARD_SET = ("Vaxo: DNS guard: the VPN's resolver is set", "Vaxo: DNS guard: the VPN's resolver is in place")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def vnc_response(password, challenge):
    """The VNC authentication answer: the challenge encrypted with DES, keyed by the password
    with the bits of each byte reversed."""
    key = bytes(int(f"{byte:08b}"[::-1], 2) for byte in password.encode()[:8].ljust(8, b"\0"))
    return subprocess.run(["openssl", "enc", "-des-ecb", "-provider", "legacy", "-provider", "default",
                           "-K", key.hex(), "-nopad"], input=challenge, capture_output=True, check=True,
                          timeout=10).stdout


def rfb_session(port, password):
    """The server's greeting, the security types it offers a 3.8 viewer, and whether it accepts
    `password`."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        reader = s.makefile("rb")
        greeting = reader.read(12)
        s.sendall(b"RFB 003.008\n")
        types = list(reader.read(reader.read(1)[0]))
        if 2 not in types:
            return greeting, types, None
        s.sendall(b"\x02")
        s.sendall(vnc_response(password, reader.read(16)))
        return greeting, types, reader.read(4) == b"\0\0\0\0"


# The driver's report of its connection, as the headless road prints it: "<ms> <kind> <text>".
DRIVER_CONNECTED = re.compile(r"^\d+ state connected$")
DRIVER_REPORT = re.compile(r"^\d+ (connect|state|server-ip|internal-ip|dns|disconnect|traffic|exit) ")
# The WireGuard key's registration, which the headless road prints before it connects.
KEY_REPORT = re.compile(r"^\d+ key (register|registered) ")
# The headless road's own lines around the report.
DRIVER_ROAD = re.compile(r"^(Bringing the lab up \.\.\.|Lab: \S+ \S+|Connecting to .*; press Enter to disconnect\."
                         r"|vaxo-connect exited with 0|Ending: interrupted|Lab down\.)$")


def listeners(port):
    out = subprocess.run(["ss", "-Hltn", f"sport = :{port}"], capture_output=True, text=True, timeout=10).stdout
    return sorted(line.split()[3] for line in out.splitlines())


def processes_naming(text):
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if text.encode() in (entry / "cmdline").read_bytes():
                    found.append(entry.name)
            except OSError:
                pass
    return found


def run_command_env(display=None, env=None):
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "XAUTHORITY")} | (env or {})
    env.update(display or {})
    env["VAXO_RUN_NO_SETUP"] = "1"
    return env


class RunCommand:
    """scripts/run.sh in a session of its own (as from a terminal), until it is connected:
    `Vaxo`, or the driver on the headless road."""

    def __init__(self, *args, display=None, env=None):
        self.driver = bool({"--driver", "--tcp", "--special", "--wireguard"} & set(args))
        self.process = subprocess.Popen([str(RUN), *args], env=run_command_env(display, env), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.output = LineReader(self.process.stdout)
        self._facts = None
        try:
            self.connected = self.output.wait_for(DRIVER_CONNECTED.match if self.driver else
                                                  (lambda line: line == VAXO_CONNECTED), timeout=180)
            self.lines = self.output.snapshot()
            self.namespaces = self.line("Lab: ").split()[1:]
            log = re.search(r"\(log: (/tmp/vaxo-test-[^/]+)/", "\n".join(self.lines))
            self.folder = Path(log.group(1)) if log else self.service_folder()
        except Exception:
            self.kill()
            raise

    def line(self, prefix):
        return next((line for line in self.lines if line.startswith(prefix)), None)

    @property
    def facts(self):
        """The facts of the run's lab (while it is up)."""
        if self._facts is None:
            name = self.namespaces[0].removesuffix("-cli")
            out = subprocess.run([str(LAB_SCRIPT), "env", name], check=True, capture_output=True, text=True,
                                 timeout=60).stdout
            self._facts = dict(line.split("=", 1) for line in out.split())
        return self._facts

    def in_client(self, *args):
        return ["ip", "netns", "exec", self.namespaces[0], *map(str, args)]

    def client_pids(self, program):
        """The processes of the lab's client namespace that run `program` (a path)."""
        pids = subprocess.run(["ip", "netns", "pids", self.namespaces[0]], capture_output=True, text=True,
                              timeout=10).stdout.split()
        found = []
        for pid in pids:
            try:
                if os.readlink(f"/proc/{pid}/exe") == str(program):
                    found.append(int(pid))
            except OSError:
                pass
        return found

    def service_folder(self):
        """The run's own folder: where its service runs from (<folder>/program/vaxo-daemon)."""
        for pid in subprocess.run(["ip", "netns", "pids", self.namespaces[0]], capture_output=True, text=True,
                                  timeout=10).stdout.split():
            try:
                program = Path(os.readlink(f"/proc/{pid}/exe"))
            except OSError:
                continue
            if program.name == "vaxo-daemon":
                return program.parents[1]
        return None

    def requests(self, route):
        """What the lab's web-API double was asked on `route`."""
        lines = Path(self.facts["LAB_WEBAPI_RECORD"]).read_text().split("\n")[:-1]
        return [entry for entry in map(json.loads, lines) if entry["route"] == route]

    def wait_line(self, line, start, timeout=120):
        return self.output.wait_for(lambda text: text == line, timeout=timeout, start=start)

    def end(self, ending):
        """Ends the run with Enter or Ctrl-C; checks that nothing of it is left."""
        if ending == "Enter":
            self.process.stdin.write(b"\n")
            self.process.stdin.flush()
        else:
            # The terminal's Ctrl-C reaches every process of the foreground group.
            os.killpg(self.process.pid, signal.SIGINT)
        assert self.process.wait(timeout=180) == 0
        self.output.finish()
        lines = self.output.snapshot()
        assert lines[-1] == "Lab down.", lines
        if self.driver:
            # Enter reaches the driver itself.
            assert [line for line in lines if line.endswith(f" disconnect {'input' if ending == 'Enter' else 'signal'}")], lines
        else:
            assert f"Ending: {'Enter' if ending == 'Enter' else 'interrupted'}" in lines

        netns = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, timeout=10).stdout
        assert not [name for name in self.namespaces if re.search(rf"^{re.escape(name)}\b", netns, re.M)], netns
        if self.folder:
            assert not self.folder.exists()
            assert not processes_naming(str(self.folder))
        return lines

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGINT)
            try:
                self.process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


class UserDesk:
    """The user's display, as the pages of tests/connect drive a window on it."""

    def __init__(self, server):
        self.server = server

    def xdotool(self, *args):
        return xdotool_on(self.server, *args)

    def screenshot(self, name):
        return screenshot_of(self.server, name)


@contextlib.contextmanager
def users_display():
    """An X server of the user's that only the holder of its cookie enters."""
    folder = Path(tempfile.mkdtemp(prefix="vaxo-user-display-"))
    server = XServer(folder, (os.getuid(), os.getgid()))
    try:
        yield server
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def dismiss_success(pages, name):
    """The popup that greets a connection closes itself after three seconds: while it is open, a
    screenshot and its one button close it; a busy machine may find it closed already."""
    if holds_within(pages.overlaid, 10):
        found = buttons(pages.screenshot(name))
        if len(found) == 1 and pages.overlaid():
            pages.click(centre(found[0]))
    pages.wait_no_popup()


def wait_traffic_reported(run):
    """Waits until the run's wg-pilot has sent the driver a count of bytes received through the
    tunnel, and the count after it (which it sends a second later: the one before has gone)."""
    log = run.folder / "root/var/lib/VAXO/log/wg-vaxo-controller.log"

    def reported():
        lines = log.read_text(errors="replace").splitlines() if log.exists() else []
        counts = [int(line[len(">BYTECOUNT:"):].split(",")[0]) for line in lines if line.startswith(">BYTECOUNT:")]
        first = next((index for index, received in enumerate(counts) if received > 0), None)
        return first is not None and len(counts) > first + 1
    wait_until(reported, 60, "wg-pilot reported no traffic received")


class ExitOrder:
    """Notes, from its creation on, the order in which the processes `pids` (not our children)
    end; `order()` once all have."""

    def __init__(self, pids):
        self._watched = {os.pidfd_open(pid): pid for pid in pids}
        self._order = []
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        pending = list(self._watched)
        while pending:
            ended, _, _ = select.select(pending, [], [])
            self._order += [self._watched[fd] for fd in ended]
            pending = [fd for fd in pending if fd not in ended]

    def order(self, timeout=60):
        self._thread.join(bound(timeout))
        if self._thread.is_alive():
            raise AssertionError(f"of {list(self._watched.values())} only {self._order} ended")
        for fd in self._watched:
            os.close(fd)
        return self._order


def wait_gone(pids):
    wait_until(lambda: not [pid for pid in pids if Path(f"/proc/{pid}").exists()], 60, f"{pids} still run")


def wireguard_state(run):
    """Both ends of the run's WireGuard tunnel as `wg` shows them, and the peers the web API
    double gave its server: what a tunnel that carries nothing is explained by."""
    def shown(argv):
        done = subprocess.run(argv, capture_output=True, text=True, timeout=60)
        return (done.stdout + done.stderr).strip()

    facts = run.facts
    client = [shown(["nsenter", "-t", str(pid), "-m", "-n", "wg", "show"])
              for pid in run.client_pids("/usr/bin/wireguard-go")]
    server = shown([str(LAB_SCRIPT), "wg", facts["LAB_NAME"], "show"])
    record = Path(facts["LAB_WEBAPI_DIR"]) / "wireguard.jsonl"
    changes = record.read_text() if record.exists() else "(none)"
    return f"client: {client}\nserver: {server}\npeer changes: {changes}"


def wireguard_left():
    """What lies in the machine's own WireGuard places (its socket folder, root's wg-pilot
    copy), each file by its inode and time: a run must leave them as they were."""
    found = {}
    for path in (Path(WIREGUARD_SOCKET_FOLDER) / "wg-vaxo.sock", ROOT_PILOT_COPY):
        try:
            facts = path.stat()
            found[str(path)] = (facts.st_ino, facts.st_mtime_ns)
        except FileNotFoundError:
            pass
    return found


@pytest.mark.parametrize("ending", ["Enter", "Ctrl-C"])
def test_without_a_display_vaxo_connects_on_a_private_one_served_over_vnc(ending):
    port = free_port()
    run = RunCommand("--vnc-port", str(port))
    try:
        password = re.search(r" password (\S+);", run.line(f"VNC: 127.0.0.1:{port} ")).group(1)

        # The VNC password is asked for, the one printed opens, another does not.
        greeting, security, accepted = rfb_session(port, password)
        assert re.fullmatch(rb"RFB 003\.00[378]\n", greeting), greeting
        assert security == [2], security
        assert accepted
        assert rfb_session(port, "wrong-pw")[2] is False
        assert listeners(port) == [f"127.0.0.1:{port}"]
        assert processes_naming(str(run.folder))

        # The DNS-leak guard sets the VPN's resolver in the lab's namespace, and the leak test
        # that follows finds no other resolver asking.
        guard = run.output.wait_for(lambda line: line in GUARD_SET, timeout=60, start=run.connected)
        clean = run.output.wait_for(lambda line: line == "Vaxo: DNS leak test: no leak", timeout=60, start=guard)
        assert not [line for line in run.output.snapshot()[run.connected:clean]
                    if "failed" in line or "leak through" in line]

        # A second run on the same port says so in one line, before it brings anything up.
        second = subprocess.run([str(RUN), "--vnc-port", str(port)], env=run_command_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=120)
        assert second.returncode == 1
        assert second.stdout == ""
        assert re.fullmatch(rf"run\.sh: 127\.0\.0\.1:{port} is in use .*--vnc-port PORT\n", second.stderr), \
            second.stderr

        run.end(ending)
        assert listeners(port) == []
    finally:
        run.kill()


@pytest.mark.parametrize("ending", ["Enter", "Ctrl-C"])
def test_the_headless_road_prints_the_connections_states(ending):
    run = RunCommand("--driver")
    try:
        lines = run.end(ending)
    finally:
        run.kill()
    # The states and their facts only: the adapter lists that discovery prints are for --verbose.
    assert [line for line in lines if not DRIVER_REPORT.match(line) and not DRIVER_ROAD.match(line)] == []
    states = [line.split()[2] for line in lines if DRIVER_REPORT.match(line) and line.split()[1] == "state"]
    assert states[:3] == ["prepare", "started", "connected"] and states[-1] == "stopped", states
    # The tunnel's address once, when it has one.
    addresses = [line.split()[2] for line in lines if DRIVER_REPORT.match(line) and line.split()[1] == "internal-ip"]
    assert len(addresses) == 1 and addresses[0].startswith("10."), addresses


def report(lines, kind):
    return [line.split(" ", 2)[2] if line.count(" ") >= 2 else "" for line in lines
            if DRIVER_REPORT.match(line) and line.split(" ")[1] == kind]


def test_two_headless_runs_over_wireguard_side_by_side_carry_their_own_traffic_and_leave_nothing():
    # Each run's service has its own WireGuard sockets and configuration folder: the second
    # run's wg-vaxo neither takes the first one's control socket nor its configuration copy.
    before = wireguard_left()
    runs = []
    try:
        runs.append(RunCommand("--wireguard"))
        runs.append(RunCommand("--wireguard"))
        facts, tunnel_go = [], []
        for run in runs:
            facts.append(run.facts)
            assert (run.folder / "wireguard" / "wg-vaxo.sock").is_socket()
            assert (run.folder / "service-home" / ".config/VAXO/client/config").is_dir()
            tunnel_go += run.client_pids("/usr/bin/wireguard-go")
        assert len(tunnel_go) == 2
        assert wireguard_left() == before
        # Traffic both ways through each tunnel.
        for run, known in zip(runs, facts):
            assert route_device(run, known["LAB_WG_SERVER_TUNNEL"]) == "wg-vaxo"
            assert connect_probe(run, known["LAB_WG_SERVER_TUNNEL"], 53, timeout=20) == "open"
        for run in runs:
            wait_traffic_reported(run)
        reports = [run.end("Enter") for run in runs]
    finally:
        for run in runs:
            run.kill()
    for lines, known in zip(reports, facts):
        assert [line for line in lines if not (DRIVER_REPORT.match(line) or DRIVER_ROAD.match(line)
                                               or KEY_REPORT.match(line))] == []
        # The address the double gave the run's key, once; the resolvers of the configuration;
        # the traffic of the probe both ways.
        addresses = report(lines, "internal-ip")
        assert len(addresses) == 1 and addresses[0].startswith("10.64."), addresses
        assert report(lines, "dns") == [known["LAB_WG_DNS"]]
        [traffic] = report(lines, "traffic")
        received, sent = map(int, traffic.split())
        assert received > 0 and sent > 0, lines
    # The tunnels' wireguard-go left with their links.
    wait_gone(tunnel_go)
    assert wireguard_left() == before


def test_on_the_users_display_vaxo_shows_there_in_the_users_language():
    with users_display() as server:
        # Swedish from the caller's locale (which this machine need not have installed).
        run = RunCommand(display=server.env, env={"LANG": "sv_SE.UTF-8", "LC_ALL": "", "LANGUAGE": ""})
        try:
            assert run.line("Display: ") == f"Display: {server.display}"
            assert run.line("VNC: ") is None
            os.environ["XAUTHORITY"] = str(server.authority)
            with Display(server.display) as display:
                wait_until(lambda: display.find("VAXO"), 30, "no VAXO window on the user's display")
            # The program asks the web API for the names of its language.
            assert {dict(entry["headers"]).get("Vaxo-App-Locale") for entry in run.requests("entry")} == {"sv"}
            run.end("Enter")
        finally:
            run.kill()


def test_vaxo_in_german_connects_through_wireguard_chosen_in_its_window():
    before = wireguard_left()
    with users_display() as server:
        run = RunCommand("--lang", "de", display=server.env)
        try:
            facts = run.facts
            assert {dict(entry["headers"]).get("Vaxo-App-Locale") for entry in run.requests("entry")} == {"de"}
            os.environ["XAUTHORITY"] = str(server.authority)
            with Display(server.display) as display:
                pages = Pages(UserDesk(server), run, display)
                # Connected at start (OpenVPN), in German.
                wait_until(lambda: vpn_dot_is_green(display, pages.window), 60, "the VPN dot is not green")
                dismiss_success(pages, "run-command-de-connected")
                mark = len(run.output.snapshot())
                pages.click(DISCONNECT)
                run.wait_line(VAXO_DISCONNECTED, mark)
                pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)

                # The locations with the countries' names in German (look at the screenshot).
                pages.click(LOCATION_BOX)
                pages.wait_colour((HIGHLIGHT_PROBE_X, LOCATION_ROW_Y - 7), HIGHLIGHT_BLUE)
                pages.screenshot("run-command-de-locations")
                pages.click((250, LOCATION_ROW_Y))
                pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)

                # WireGuard, chosen on the settings page as a user does, then Connect.
                pages.click(TAB_SETTINGS)
                wait_until(lambda: is_dark_blue(pages.pixel(SETTINGS_PANEL_FOOT) or (0, 0, 0)), 30,
                           "the settings page's side panel is not shown")
                pages.click(SETTINGS_PROTOCOL)
                pages.click(SETTINGS_WIREGUARD)
                settings = run.folder / "home/.config/Vaxo Labs/VAXO Client.conf"
                wait_until(lambda: "wg_use=true" in settings.read_text(), 30, "WireGuard is not chosen")
                pages.screenshot("run-command-de-wireguard-chosen")
                pages.click(TAB_SETTINGS)
                pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
                mark = len(run.output.snapshot())
                pages.click(CONNECT)
                run.wait_line(VAXO_CONNECTED, mark)
                dismiss_success(pages, "run-command-de-wireguard-connected")
                assert "Vaxo: DNS guard: setting the VPN's resolver failed" not in run.output.snapshot()[mark:]

                # A packet through the tunnel; its sockets and wg-pilot's configuration folder
                # are the run's own.
                assert route_device(run, facts["LAB_WG_SERVER_TUNNEL"]) == "wg-vaxo"
                probe = connect_probe(run, facts["LAB_WG_SERVER_TUNNEL"], 53, timeout=20)
                assert probe == "open", wireguard_state(run)
                assert (run.folder / "wireguard" / "wg-vaxo.sock").is_socket()
                assert (run.folder / "service-home" / ".config/VAXO/client/config").is_dir()
                assert wireguard_left() == before
                tunnel_go = run.client_pids("/usr/bin/wireguard-go")
                assert tunnel_go
                wait_until(lambda: vpn_dot_is_green(display, pages.window), 60, "the VPN dot is not green")
                pages.screenshot("run-command-de-wireguard")

                mark = len(run.output.snapshot())
                pages.click(DISCONNECT)
                run.wait_line(VAXO_DISCONNECTED, mark)
                wait_until(lambda: route_device(run, facts["LAB_WG_SERVER_TUNNEL"]) != "wg-vaxo", 30,
                           "wg-vaxo is still there")

                # Connected again, the run ends with Ctrl-C: the program closes its tunnel, and
                # wg-pilot ends with it, before the service is stopped (a wg-pilot left running
                # would hold the service's output open, which the run waits for).
                pages.wait_colour(CONNECT_PROBE, CONNECT_YELLOW)
                mark = len(run.output.snapshot())
                pages.click(CONNECT)
                run.wait_line(VAXO_CONNECTED, mark)
                program = run.folder / "program"
                [pilot] = run.client_pids(program / "wg-pilot")
                [service] = run.client_pids(program / "vaxo-daemon")
                tunnel_go += run.client_pids("/usr/bin/wireguard-go")
            exits = ExitOrder([pilot, service])
            run.end("Ctrl-C")
            assert exits.order() == [pilot, service]
        finally:
            run.kill()
    # The tunnels' wireguard-go left with their links.
    wait_gone(tunnel_go)
    assert wireguard_left() == before
