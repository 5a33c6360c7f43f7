"""Helpers for the service-link tests: the command-line driver of the GUI's service link and a
scripted double of the service's pipe for replies the real service cannot give yet."""

import contextlib
import os
import socket
import threading

from vaxo_testing import StampedProgram, Workspace, bound

DRIVER = "service-link-driver"


def encode(text):
    """A pipe message: each UTF-8 byte as one little-endian unit, then a zero unit."""
    data = text.encode() if isinstance(text, str) else text
    return b"".join(bytes((b, 0)) for b in data) + b"\0\0"


def decode(message):
    units = [message[i] | message[i + 1] << 8 for i in range(0, len(message) - 1, 2)]
    if 0 in units:
        units = units[:units.index(0)]
    return bytes(units).decode("utf-8", "replace")


class Driver(StampedProgram):
    """The driver program, started from the workspace's program folder."""

    def __init__(self, workspace, env=None, prefix=()):
        super().__init__([*prefix, str(workspace.program / DRIVER)], env or workspace.env)
        self.wait("ready")

    def wait(self, kind, text=None, timeout=10.0, start=0):
        """Waits for an output line of `kind` whose text equals `text` (or passes it, when it is
        callable); returns (index, ms, text)."""
        index = self.wait_line(kind, text, timeout, start)
        ms, _, found = self.entries(index)[0]
        return index, ms, found

    def wait_log(self, text, timeout=10.0, start=0):
        return self.wait_line("log:", text, timeout, start)

    def close(self, timeout=10.0):
        return super().close(timeout, last_command="quit")

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class PipeDouble:
    """A stand-in for the service's end of the pipe: takes one client at a time, records every
    message it gets (raw bytes) and sends the replies a test scripts."""

    def __init__(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        self.path = path
        self.received = []
        self.connections = 0
        self._client = None
        self._lock = threading.Condition()
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self._listener.bind(str(path))
        self._listener.listen(1)
        self._closing = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._closing:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                self._client = client
                self.connections += 1
                self._lock.notify_all()
            while True:
                try:
                    data = client.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    break
                with self._lock:
                    self.received.append(data)
                    self._lock.notify_all()
            with self._lock:
                if self._client is client:
                    self._client = None
                self._lock.notify_all()
            client.close()

    def texts(self):
        with self._lock:
            return [decode(m) for m in self.received]

    @contextlib.contextmanager
    def away(self):
        """The pipe's name is gone meanwhile: a client cannot connect again until it is back,
        however long the test takes."""
        held = self.path.with_name(self.path.name + ".away")
        os.rename(self.path, held)
        try:
            yield
        finally:
            os.rename(held, self.path)

    def wait_received(self, count, timeout=10.0):
        with self._lock:
            if not self._lock.wait_for(lambda: len(self.received) >= count, bound(timeout)):
                raise AssertionError(f"expected {count} messages, got {[decode(m) for m in self.received]}")
            return [decode(m) for m in self.received]

    def wait_connections(self, count, timeout=10.0):
        with self._lock:
            if not self._lock.wait_for(lambda: self.connections >= count and self._client is not None,
                                       bound(timeout)):
                raise AssertionError(f"expected connection {count}, have {self.connections}")

    def send_raw(self, data):
        with self._lock:
            self._client.send(data)

    def reply(self, text):
        self.send_raw(encode(text))

    def drop_client(self):
        with self._lock:
            client = self._client
        if client:
            client.shutdown(socket.SHUT_RDWR)
        with self._lock:
            self._lock.wait_for(lambda: self._client is None, bound(5.0))

    def close(self):
        self._closing = True
        self.drop_client()
        self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        self._thread.join(bound(5.0))


def staged_workspace(with_daemon=False):
    programs = ("vaxo-daemon",) if with_daemon else ()
    return Workspace(programs=programs, test_programs=(DRIVER,))


