"""scripts/run.sh reads its options before it sets anything up or builds: --help lists every
road, and a wrong option or a user without root rights is told so in one line. Each case runs a
copy of the script alone in a folder: had it gone on to set up or build, the scripts it calls
would be missing."""

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

RUN = Path(__file__).resolve().parents[2] / "scripts" / "run.sh"
ROADS = ("--xvfb", "--vnc-port PORT", "--verbose", "--driver", "--tcp", "--special", "--wireguard", "--service",
         "--help")
NOBODY = ("/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--")


@pytest.fixture
def lone_run():
    """run.sh alone in a checkout of its own that every user may enter."""
    top = Path(tempfile.mkdtemp(prefix="vaxo-run-options-"))
    try:
        scripts = top / "checkout" / "scripts"
        scripts.mkdir(parents=True)
        shutil.copy2(RUN, scripts / "run.sh")
        for folder in (top, top / "checkout", scripts):
            folder.chmod(0o755)
        yield scripts / "run.sh"
    finally:
        shutil.rmtree(top, ignore_errors=True)


def run(script, *args, user=()):
    env = {key: value for key, value in os.environ.items() if key != "VAXO_RUN_NO_SETUP"}
    return subprocess.run([*user, str(script), *args], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60)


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
