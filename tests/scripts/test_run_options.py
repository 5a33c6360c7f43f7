"""scripts/run.sh reads its options before it sets anything up or builds: --help lists every
road, and a wrong option, a user without root rights or a VNC port in use is told so in one line;
scripts/test.sh tells a user without root rights so in one line. Each case runs a copy of the
script alone in a folder: had it gone on to set up or build, the scripts it calls would be
missing."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
from pathlib import Path

import pytest

SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"
RUN = SCRIPTS / "run.sh"
ROADS = ("--xvfb", "--vnc-port PORT", "--lang LANGUAGE", "--verbose", "--driver", "--tcp", "--special", "--wireguard",
         "--service", "--help")
NOBODY = ("/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--")


def lone(name):
    """A script of scripts/ alone in a checkout of its own that every user may enter."""
    top = Path(tempfile.mkdtemp(prefix="vaxo-run-options-"))
    try:
        scripts = top / "checkout" / "scripts"
        scripts.mkdir(parents=True)
        shutil.copy2(SCRIPTS / name, scripts / name)
        for folder in (top, top / "checkout", scripts):
            folder.chmod(0o755)
        yield scripts / name
    finally:
        shutil.rmtree(top, ignore_errors=True)


@pytest.fixture
def lone_run():
    yield from lone("run.sh")


@pytest.fixture
def lone_test():
    yield from lone("test.sh")


def run(script, *args, user=(), env=None):
    environment = {key: value for key, value in os.environ.items() if key not in ("VAXO_RUN_NO_SETUP", "DISPLAY")}
    return subprocess.run([*user, str(script), *args], env=environment | (env or {}), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def test_help_lists_every_road(lone_run):
    answer = run(lone_run, "--help")
    assert (answer.returncode, answer.stderr) == (0, "")
    listed = [line.strip().split("  ")[0] for line in answer.stdout.splitlines() if line.startswith("  --")]
    assert set(listed) == set(ROADS), answer.stdout
    assert "VAXO_RUN_NO_SETUP=1" in answer.stdout


@pytest.mark.parametrize("args,message", [
    (["--bogus"], r"unknown option '--bogus' \(see --help\)"),
    (["--vnc-port"], r"--vnc-port needs a port"),
    (["--vnc-port", "80"], r"--vnc-port: '80' is not a port from 1024 to 65535"),
    (["--vnc-port=65536"], r"--vnc-port: '65536' is not a port from 1024 to 65535"),
    (["--driver", "--xvfb"], r"--xvfb is for the desktop program; --driver shows no display"),
    (["--vnc-port", "5999", "--tcp"], r"--vnc-port is for the desktop program; --driver shows no display"),
    (["--tcp", "--wireguard"], r"choose one of --tcp, --special and --wireguard"),
    (["--service", "--driver"], r"--service and --driver are different roads \(see --help\)"),
    (["--service", "--verbose"], r"--verbose is for the desktop program and the driver; .*"),
    (["--lang"], r"--lang needs a language: de, sv, no or en"),
    (["--lang", "fr"], r"--lang: 'fr' is not one of de, sv, no and en"),
    (["--lang=de_DE"], r"--lang: 'de_DE' is not one of de, sv, no and en"),
    (["--lang", "de", "--wireguard"], r"--lang is for the desktop program, not for --driver"),
])
def test_a_wrong_command_line_is_told_in_one_line(lone_run, args, message):
    answer = run(lone_run, *args)
    assert answer.returncode == 2
    assert answer.stdout == ""
    assert re.fullmatch(rf"run\.sh: {message}\n", answer.stderr), answer.stderr


@pytest.mark.parametrize("args", [[], ["--driver", "--tcp"], ["--service"]])
def test_a_user_without_root_rights_is_told_in_one_line(lone_run, args):
    answer = run(lone_run, *args, user=NOBODY)
    assert answer.returncode == 1
    assert answer.stdout == ""
    assert re.fullmatch(r"run\.sh: run as root \(.*\): the lab makes network namespaces\n", answer.stderr), \
        answer.stderr


@pytest.mark.parametrize("args,port_in_use", [([], 5950), (["--xvfb"], 5950), (["--vnc-port", "PORT"], None),
                                              (["--vnc-port=PORT", "--lang", "sv"], None)])
def test_a_vnc_port_in_use_is_told_before_anything_starts(lone_run, args, port_in_use):
    """Without a display (or with --xvfb) the private display's port is checked first: had the
    script gone on, it would have tried to set up the machine."""
    with socket.socket() as taken:
        if port_in_use:
            try:
                taken.bind(("127.0.0.1", port_in_use))
            except OSError:
                pass  # another run's VNC holds it: in use all the same
        else:
            taken.bind(("127.0.0.1", 0))
            port_in_use = taken.getsockname()[1]
        taken.listen()
        answer = run(lone_run, *[a.replace("PORT", str(port_in_use)) for a in args])
    assert answer.returncode == 1
    assert answer.stdout == ""
    assert re.fullmatch(rf"run\.sh: 127\.0\.0\.1:{port_in_use} is in use \(another run's VNC\?\): choose a free port "
                        r"with --vnc-port PORT\n", answer.stderr), answer.stderr


def test_a_free_vnc_port_goes_on_to_the_set_up(lone_run):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    answer = run(lone_run, "--vnc-port", str(port))
    # The checkout holds no set-up script: that is where it stopped.
    assert answer.returncode == 127 and "scripts/setup.sh" in answer.stderr, answer.stderr


def test_the_test_command_tells_a_user_without_root_rights_in_one_line(lone_test):
    answer = run(lone_test, user=NOBODY)
    assert answer.returncode == 1
    assert answer.stdout == ""
    assert re.fullmatch(r"test\.sh: run as root \(e\.g\. sudo scripts/test\.sh\): .*\n", answer.stderr), answer.stderr
