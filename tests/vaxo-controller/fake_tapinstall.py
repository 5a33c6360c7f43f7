"""Scripted TAP driver installer for the setup tool's tests.

The tool reads the answers of the driver queries ("drivernodes", "driverfiles") after a second, so
the installer must answer them within that second on a busy machine too, where an interpreter may
take longer than that to start: the program the tool starts is a shell script. It prints a driver
query's answer from a file prepared before the call; every other command it hands over a Unix
socket to a server running in the test already (`FakeTapInstaller`), which changes the devices,
prepares the driver queries' answers anew and then answers.

The state:
  devices:   {instance id: state}; states: running, disabled, unknown, no-nodes, no-info,
             enable-fails, stays-disabled
  removable: whether "remove" succeeds (default true)
  install:   the state of the device "install" creates, or null when installing fails
  slow:      commands that print their answer and then keep running (until ended)
Every call is recorded; `calls()` lists them as {"argv": [...], "pid": n}."""

import select
import socket
import threading

QUERIES = ("drivernodes", "driverfiles")
# The process the tool started stays the script's throughout (sleep and socat take its place).
# socat sends the arguments, one a line, and waits up to -t seconds for the answer and its end.
SCRIPT = r"""#!/bin/sh
IFS='	'
printf '%s\t%s\n' "$$" "$*" >> '{calls}'
case $1 in
  drivernodes|driverfiles)
    answer='{answers}/'"$1/${{2#@}}"
    [ -f "$answer" ] || answer='{answers}/unknown'
    if [ -e '{answers}/'"$1.slow" ]; then
      cat "$answer"
      exec sleep 600
    fi
    exec cat "$answer" ;;
esac
IFS='
'
exec /usr/bin/socat -t 600 - 'UNIX-CONNECT:{socket}' <<EOF
$*
EOF
"""


def answer(state, argv):
    """The installer's answer to `argv`; changes `state` as the real installer changes devices."""
    devices = state.setdefault("devices", {})
    command = argv[0] if argv else ""
    target = argv[1][1:] if len(argv) > 1 and argv[1].startswith("@") else None
    if target is not None and target not in devices:
        return "No matching devices found.\n"
    current = devices.get(target)
    if command == "find":
        if not devices:
            return "No matched devices found.\n"
        lines = "".join(f"{d:<60}: TAP adapter\n" for d in devices)
        return lines + f"{len(devices)} matching device(s) found.\n"
    if command == "drivernodes":
        if current == "no-nodes":
            return f"{target}\n    Name: TAP adapter\nNo driver nodes found for this device.\n"
        return f"{target}\n    Name: TAP adapter\nDriver node #0:\n    Driver version is 9.24.2.601\n"
    if command == "driverfiles":
        if current == "no-info":
            return f"{target}\n    Name: TAP adapter\nNo driver information available for the device.\n"
        return f"{target}\n    Name: TAP adapter\n    Driver installed from oem.inf. 1 file(s) used by driver:\n"
    if command == "status":
        text = {"running": "Driver is running.", "disabled": "Device is disabled.",
                "enable-fails": "Device is disabled.", "stays-disabled": "Device is disabled."}
        return (f"{target}\n    Name: TAP adapter\n    {text.get(current, 'Device has a problem: 28.')}\n"
                "1 matching device(s) found.\n")
    if command == "enable":
        if current == "enable-fails":
            return f"{target} : Enable failed\nNo devices were enabled, at least one requires a reboot.\n"
        if current == "disabled":
            devices[target] = "running"
        return f"{target} : Enabled\n1 device(s) are enabled.\n"
    if command == "remove":
        if not state.get("removable", True):
            return f"{target} : Remove failed\n0 device(s) removed.\n"
        del devices[target]
        return f"{target} : Removed\n1 device(s) were removed.\n"
    if command == "install":
        if state.get("install") is None:
            return "devcon failed.\n"
        devices[f"ROOT\\NET\\{len(devices) + 100:04d}"] = state["install"]
        return ("Device node created. Install is complete when drivers are installed...\n"
                "Drivers installed successfully.\n")
    if command == "updateni":
        return state.get("updateni", "Drivers installed successfully.\n")
    return "Unknown command.\n"


def wire(text):
    """As the installer writes it: with Windows line ends."""
    return text.replace("\n", "\r\n").encode()


class FakeTapInstaller:
    """Serves the installer script's calls from `folder` until closed; see the module's text."""

    def __init__(self, folder, state):
        self.state = state
        self._calls = folder / "tap-calls"
        self._answers = folder / "tap-answers"
        for query in QUERIES:
            (self._answers / query).mkdir(parents=True)
            if query in state.get("slow", []):
                (self._answers / f"{query}.slow").touch()
        (self._answers / "unknown").write_bytes(wire(answer(state, [QUERIES[0], "@"])))
        self._prepare()
        self._lock = threading.Lock()
        self._closed = threading.Event()
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(str(folder / "tap.sock"))
        self._server.listen(16)
        self.script = SCRIPT.format(calls=self._calls, answers=self._answers, socket=folder / "tap.sock")
        threading.Thread(target=self._serve, daemon=True).start()

    def calls(self):
        if not self._calls.exists():
            return []
        return [{"argv": argv, "pid": int(pid)}
                for pid, *argv in (line.split("\t") for line in self._calls.read_text().splitlines())]

    def commands(self):
        return [call["argv"][0] for call in self.calls()]

    def _prepare(self):
        """The driver queries' answers for the devices there are now."""
        devices = self.state.get("devices", {})
        for query in QUERIES:
            for prepared in (self._answers / query).iterdir():
                if prepared.name not in devices:
                    prepared.unlink()
            for device in devices:
                (self._answers / query / device).write_bytes(wire(answer(self.state, [query, "@" + device])))

    def _serve(self):
        while not self._closed.is_set():
            try:
                connection, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._call, args=(connection,), daemon=True).start()

    def _call(self, connection):
        with connection:
            connection.settimeout(60)
            request = b""
            while chunk := connection.recv(4096):
                request += chunk
            argv = request.decode().split("\n")[:-1]
            with self._lock:
                text = answer(self.state, argv)
                self._prepare()
            connection.sendall(wire(text))
            if argv and argv[0] in self.state.get("slow", []):
                # Running on after the answer, until the tool ends the process (its end of the
                # socket goes) or the test is over.
                poller = select.poll()
                poller.register(connection, select.POLLHUP)
                while not self._closed.is_set() and not poller.poll(100):
                    pass

    def close(self):
        self._closed.set()
        self._server.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
        self._server.close()
