"""The service's log folder follows the system-log convention: the folder root:adm 0750 and every
log in it (the service's own, wg-pilot's, vaxo-controller's) root:adm 0640. A user in the adm
group reads them, so the support archive that user makes holds them; anyone else gets none."""

import base64
import grp
import io
import os
import shutil
import stat
import subprocess
import zipfile

from vaxo_testing import BIN_DIR, TEST_BIN_DIR, Daemon, Workspace

ADM = grp.getgrnam("adm").gr_gid
NOBODY = 65534
SETPRIV = "/usr/bin/setpriv"
LOG_NAME_END = ".vaxo-daemon.log"


def owner_and_mode(path):
    info = path.stat()
    return info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)


def run_wg_pilot_log(workspace, name):
    """wg-pilot as the service starts it, writing its log into the folder; it ends at once on a
    configuration that is not there, before it could touch any tunnel."""
    home = workspace.top / "pilot-home"
    home.mkdir(exist_ok=True)
    env = dict(workspace.env, XDG_CONFIG_HOME=str(home), HOME=str(home))
    result = subprocess.run([str(BIN_DIR / "wg-pilot"), "--log", str(workspace.log_dir / name), "run",
                             "-k", "zob-rud", "-c", str(workspace.top / "absent.conf"),
                             "--wg-log", str(workspace.top / "wg.log")],
                            capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 101, result.stderr


def run_controller_install(workspace):
    """vaxo-controller install, which writes its log first (with no tool folder beside it, it
    then ends without touching any device)."""
    result = subprocess.run([str(workspace.program / "vaxo-controller"), "install"], capture_output=True,
                            text=True, timeout=60, env=workspace.env)
    assert result.returncode == 1, result.stderr


def test_the_programs_the_service_starts_keep_their_logs_as_the_service_does():
    """The service's own files, and those an earlier build left, are test_service_core's."""
    workspace = Workspace(programs=("vaxo-daemon", "vaxo-controller"), test_programs=())
    try:
        with Daemon(workspace) as daemon:
            daemon.wait_listening(timeout=60)
            assert owner_and_mode(workspace.log_dir) == (0, ADM, 0o750)
            assert daemon.stop() == 0
        # New files, and one emptied by the next run.
        run_wg_pilot_log(workspace, "wg-vaxo-controller.log")
        run_wg_pilot_log(workspace, "wg-vaxo-controller-stop.log")
        (workspace.log_dir / "wg-vaxo-controller.log").chmod(0o644)
        run_wg_pilot_log(workspace, "wg-vaxo-controller.log")
        run_controller_install(workspace)
        for path in workspace.log_dir.iterdir():
            assert owner_and_mode(path) == (0, ADM, 0o640), path.name
        assert {p.name for p in workspace.log_dir.iterdir() if not p.name.endswith(LOG_NAME_END)} == {
            "wg-vaxo-controller.log", "wg-vaxo-controller-stop.log", "tap-driver-installation.log"}
        assert owner_and_mode(workspace.log_dir) == (0, ADM, 0o750)
    finally:
        workspace.cleanup()


def test_vaxo_controller_makes_the_folder_as_the_service_does():
    workspace = Workspace(programs=("vaxo-controller",), test_programs=())
    try:
        run_controller_install(workspace)
        assert owner_and_mode(workspace.log_dir) == (0, ADM, 0o750)
        assert owner_and_mode(workspace.log_dir / "tap-driver-installation.log") == (0, ADM, 0o640)
    finally:
        workspace.cleanup()


def archive_as_nobody(workspace, groups):
    """The entry names of the support archive that the user nobody makes, in the groups given."""
    user = workspace.top / f"user-{'-'.join(map(str, groups)) or 'none'}"
    for folder in (user, user / "data", user / "config", user / "tmp"):
        folder.mkdir()
        os.chown(folder, NOBODY, NOBODY)
        folder.chmod(0o700)
    env = dict(workspace.env, HOME=str(user), XDG_DATA_HOME=str(user / "data"),
               XDG_CONFIG_HOME=str(user / "config"), TMPDIR=str(user / "tmp"))
    env.pop("XDG_RUNTIME_DIR", None)
    group_option = ["--groups=" + ",".join(map(str, groups))] if groups else ["--clear-groups"]
    result = subprocess.run([SETPRIV, f"--reuid={NOBODY}", f"--regid={NOBODY}", *group_option, "--",
                             str(workspace.top / "probe" / "log-archive-probe")],
                            capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 0, result.stderr
    with zipfile.ZipFile(io.BytesIO(base64.b64decode(result.stdout.strip(), validate=True))) as packed:
        return [entry.filename for entry in packed.infolist()]


def test_the_support_archive_of_a_user_in_adm_holds_the_service_logs():
    workspace = Workspace(programs=("vaxo-daemon", "vaxo-controller"), test_programs=())
    try:
        # The user reaches the system root (as anyone reaches /var/lib) and the probe, a copy:
        # the checkout itself may be closed to others.
        workspace.top.chmod(0o711)
        workspace.root.chmod(0o755)
        (workspace.top / "probe").mkdir(mode=0o755)
        shutil.copy2(TEST_BIN_DIR / "log-archive-probe", workspace.top / "probe" / "log-archive-probe")
        with Daemon(workspace) as daemon:
            daemon.wait_listening(timeout=60)
            run_wg_pilot_log(workspace, "wg-vaxo-controller.log")
            run_controller_install(workspace)
            [service_log] = [p.name for p in workspace.log_dir.iterdir() if p.name.endswith(LOG_NAME_END)]

            names = archive_as_nobody(workspace, [ADM])
            for name in (service_log, "wg-vaxo-controller.log", "tap-driver-installation.log"):
                assert name in names, names
            # A user outside the group gets the program's own logs only.
            names = archive_as_nobody(workspace, [])
            assert not [n for n in names if n.endswith(LOG_NAME_END) or n.startswith(("wg-vaxo", "tap-driver"))]
            assert [n for n in names if n.endswith(".client.log")], names
            assert daemon.stop() == 0
    finally:
        workspace.cleanup()
