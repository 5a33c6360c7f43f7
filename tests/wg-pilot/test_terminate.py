"""wg-pilot terminate against controllers it must end: one whose program file an upgrade replaced,
and one caught halfway through installing the tunnel."""

import os
import select
import shutil
import signal
import stat
import subprocess
import sys

from conftest import SERVER_TUNNEL, TUNNEL
from vaxo_testing import BIN_DIR, bound, wait_until


def wait_for_exit(pid, timeout=20.0):
    """Waits for a process that is not our child to end; True when it has."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return True
    try:
        return bool(select.select([fd], [], [], bound(timeout))[0])
    finally:
        os.close(fd)


def replace_program_file(path, source):
    """What an upgrade does: the new file is written beside the old one and renamed over it, so
    the running program's file is deleted."""
    staged = path.with_name(path.name + ".new")
    shutil.copy2(source, staged)
    os.replace(staged, path)


def test_terminate_ends_a_controller_whose_program_file_was_replaced(lab):
    listener = lab.listen()
    pilot = lab.start_run(lab.client_config(allowed=f"{SERVER_TUNNEL}/32"), lab.tmp / "controller.log")
    listener.wait_for(lambda d: d == b">CONNECTED:")
    program = lab.workspace.program / "wg-pilot"
    replace_program_file(program, BIN_DIR / "wg-pilot")
    assert os.readlink(f"/proc/{pilot.pid}/exe") == f"{program} (deleted)"

    # Programs that only look like it must be spared: one whose file is really called
    # "wg-pilot (deleted)", and a deleted program of another name in the same folder.
    decoys = []
    try:
        for name, remove in (("wg-pilot (deleted)", False), ("wg-pilot-old", True)):
            file = lab.workspace.program / name
            shutil.copy2("/usr/bin/sleep", file)
            decoys.append(subprocess.Popen([str(file), "600"]))
            if remove:
                file.unlink()  # Popen returns once the program runs

        stop_log = lab.tmp / "stop.log"
        result = lab.run_pilot("--log", stop_log, "terminate")
        assert result.returncode == 0, result.stderr
        assert pilot.wait(timeout=10) == -signal.SIGKILL
        assert stop_log.read_text().count("WireGuard Controllers Stop status : exit code: 0") == 1
        assert [d.poll() for d in decoys] == [None, None]
        assert not lab.has_tunnel()
    finally:
        for decoy in decoys:
            decoy.kill()
            decoy.wait()


# Stands in for the tunnel service: it tells the test that an install has begun (its pid, in the
# file MARK), then holds the install until the test writes to the FIFO, then hands over to the
# real tunnel service. Everything else goes straight through.
HELD_INSTALL = """
import os, sys
REAL, MARK, FIFO = {real!r}, {mark!r}, {fifo!r}
if sys.argv[1:2] == ["/installtunnelservice"]:
    with open(MARK + ".tmp", "w") as f:
        f.write(str(os.getpid()))
    os.replace(MARK + ".tmp", MARK)
    with open(FIFO) as f:
        f.read(1)
os.execv(REAL, [REAL] + sys.argv[1:])
"""


def test_terminate_during_the_install_leaves_no_tunnel_behind(lab):
    real = lab.workspace.program / "wireguard.real"
    os.replace(lab.workspace.program / "wireguard", real)
    mark, fifo = lab.tmp / "install-started", lab.tmp / "release"
    os.mkfifo(fifo)
    lab.workspace.add_script("wireguard", f"#!{sys.executable}\n"
                             + HELD_INSTALL.format(real=str(real), mark=str(mark), fifo=str(fifo)))

    pilot = lab.start_run(lab.client_config(), lab.tmp / "controller.log")
    wait_until(mark.exists, what="the install step")
    install = int(mark.read_text())
    # What the tunnel service reads holds the private key: root's alone.
    copy = lab.copy_path()
    assert stat.S_IMODE(copy.stat().st_mode) == 0o600
    assert stat.S_IMODE(copy.parent.stat().st_mode) == 0o700

    result = lab.run_pilot("--log", lab.tmp / "stop.log", "terminate")
    assert result.returncode == 0, result.stderr
    assert pilot.wait(timeout=10) == -signal.SIGKILL

    # Let an install that outlived terminate go on: it must not bring the tunnel up again.
    try:
        release = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        release = None  # nobody holds the FIFO: the install was ended with its controller
    if release is not None:
        os.write(release, b"x")
        os.close(release)
    assert wait_for_exit(install), "the install still runs"
    assert not lab.has_tunnel(), "the tunnel came up after terminate"
    assert "proto 86" not in lab.client_ip("route", "show").stdout
    assert "proto 86" not in lab.client_ip("-6", "route", "show").stdout
    assert release is None, "terminate left the install running"
    # The controller was ended before it could remove its copy: terminate does.
    assert not copy.exists()
