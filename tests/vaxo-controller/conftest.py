"""Fixtures for the network setup tool: a program folder of its own per test (so the tool folder
can be real, scripted or missing), a throw-away system root, and network namespaces that are
removed again with everything in them."""
import itertools
import json
import os
import shutil
import subprocess

import pytest

from vaxo_testing import BIN_DIR as BIN, Workspace, bound

_counter = itertools.count()

EXIT_USAGE = 255          # -1
EXIT_WRONG_ARGUMENTS = 254  # -2

# A shell script: it answers at once on a busy machine too, where an interpreter's start may not.
FAKE_OPENVPN = """#!/bin/sh
case " $* " in
  *" --version "*) printf 'OpenVPN 2.6.99 x86_64-pc-linux-gnu [SSL (OpenSSL)]\\r\\nlibrary versions: test\\r\\n' ;;
esac
"""


class ProgramFolder:
    """A copy of the tool (its folder is found through /proc/self/exe, so a link would not do)
    in a workspace, with an OpenVPN tool folder that the test fills."""

    def __init__(self, workspace: Workspace):
        self.workspace = workspace
        self.program = workspace.add_program(BIN / "vaxo-controller")
        self.tools = workspace.program / "openvpn" / "x64"

    def add_real_tools(self):
        shutil.copytree(BIN / "openvpn" / "x64", self.tools, dirs_exist_ok=True)
        # The OpenVPN stand-in is another program's business; its version line is all we need.
        self.add_fake_openvpn()

    def add_fake_openvpn(self):
        self.workspace.add_script("openvpn/x64/bin/openvpn", FAKE_OPENVPN)

    def add_fake_tapinstall(self, installer):
        """The TAP installer's script, served by `installer` (a FakeTapInstaller)."""
        self.workspace.add_script("openvpn/x64/bin/tapinstall", installer.script)
        self.workspace.add_program(BIN / "openvpn/x64/drivers/OemVista.inf", "openvpn/x64/drivers/OemVista.inf")


@pytest.fixture
def workspace():
    space = Workspace(programs=(), test_programs=())
    yield space
    space.cleanup()


@pytest.fixture
def folder(workspace):
    return ProgramFolder(workspace)


@pytest.fixture
def system_root(workspace):
    return workspace.root


class Namespace:
    def __init__(self):
        self.name = f"vc{os.getpid()}-{next(_counter)}"
        subprocess.run(["ip", "netns", "add", self.name], check=True)

    def sh(self, *argv, check=True):
        return subprocess.run(["ip", "netns", "exec", self.name, *argv], check=check, capture_output=True,
                              text=True, timeout=bound(30))

    def links(self):
        return json.loads(self.sh("ip", "-d", "-j", "link", "show").stdout)

    def tap_links(self):
        return [l for l in self.links() if l.get("linkinfo", {}).get("info_kind") == "tun"
                and l["linkinfo"].get("info_data", {}).get("type") == "tap"]

    def index(self, name):
        return next(l["ifindex"] for l in self.links() if l["ifname"] == name)

    def remove(self):
        # Persistent TAP devices go with the namespace, but are removed first all the same.
        try:
            for link in self.tap_links():
                self.sh("ip", "link", "del", link["ifname"], check=False)
        finally:
            subprocess.run(["ip", "netns", "del", self.name], check=False)


@pytest.fixture
def netns():
    made = []

    def make():
        namespace = Namespace()
        made.append(namespace)
        return namespace

    yield make
    for namespace in made:
        namespace.remove()


def run_tool(folder, system_root, *args, namespace=None, env=None, timeout=60):
    environment = dict(os.environ, VAXO_SYSTEM_ROOT=str(system_root))
    environment.update(env or {})
    command = [str(folder.program), *args]
    if namespace is not None:
        command = ["ip", "netns", "exec", namespace.name, *command]
    return subprocess.run(command, capture_output=True, text=True, env=environment, timeout=bound(timeout))
