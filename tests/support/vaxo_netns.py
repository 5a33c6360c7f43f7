"""Network namespaces for tests: created with the test's pid in the name, torn down on exit
(also on failure), every command bounded in time."""

import json
import os
import subprocess
import time
from pathlib import Path

from vaxo_testing import bound

IP = "/usr/sbin/ip"
WIREGUARD_GO = "/usr/bin/wireguard-go"
WIREGUARD_SOCKETS = Path("/var/run/wireguard")


def run(*args, check=True, timeout=10):
    return subprocess.run(list(args), check=check, timeout=bound(timeout), capture_output=True, text=True)


class Namespace:
    """One network namespace with loopback up. Use as a context manager."""

    def __init__(self, tag):
        self.name = f"vaxo-{tag}-{os.getpid()}"
        self._children = []
        run(IP, "netns", "add", self.name)
        try:
            self.ip("link", "set", "lo", "up")
        except Exception:
            self.close()
            raise

    def ip(self, *args, check=True):
        return run(IP, "-n", self.name, *args, check=check)

    def exec_args(self, *args):
        """The argument vector that runs `args` inside the namespace."""
        return [IP, "netns", "exec", self.name, *[str(a) for a in args]]

    def run(self, *args, timeout=30, env=None):
        return subprocess.run(self.exec_args(*args), capture_output=True, text=True, timeout=bound(timeout),
                              env=env)

    def links(self):
        """{name: index} of the namespace's links as the kernel reports them."""
        return {l["ifname"]: l["ifindex"] for l in json.loads(self.ip("-j", "link", "show").stdout)}

    def add_tuntap(self, name, mode, address=None, up=True):
        self.ip("tuntap", "add", "dev", name, "mode", mode)
        if address:
            self.ip("addr", "add", address, "dev", name)
        if up:
            self.ip("link", "set", name, "up")

    def add_wireguard_go(self, name, address=None):
        """A wireguard-go link; its control socket folder is shared by all namespaces, so `name`
        must be unique to the test."""
        process = subprocess.Popen(self.exec_args(WIREGUARD_GO, "-f", name), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env={**os.environ, "LOG_LEVEL": "error"})
        self._children.append((process, name))
        deadline = time.monotonic() + bound(10)
        while name not in self.links() or not (WIREGUARD_SOCKETS / f"{name}.sock").exists():
            if process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"wireguard-go did not bring up {name}")
            time.sleep(0.05)
        if address:
            self.ip("addr", "add", address, "dev", name)
        self.ip("link", "set", name, "up")
        return process

    def close(self):
        for process, name in self._children:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=bound(5))
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            try:
                (WIREGUARD_SOCKETS / f"{name}.sock").unlink()
            except FileNotFoundError:
                pass
        self._children = []
        run(IP, "netns", "del", self.name, check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
