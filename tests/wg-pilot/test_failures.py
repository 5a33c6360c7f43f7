"""wg-pilot's exits before a tunnel exists, and the tunnel service refusing what it must not run."""

import os
import subprocess

import pytest

from conftest import TUNNEL, run
from vaxo_testing import BIN_DIR


def pilot(tmp_path, *args):
    env = dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "home"))
    return subprocess.run([str(BIN_DIR / "wg-pilot"), *map(str, args)], capture_output=True, text=True,
                          timeout=20, env=env)


@pytest.mark.parametrize("args", [
    ["run", "-k", "x", "-c", "c.conf", "-w", "w.log"],
    ["--log", "{log}", "run", "-c", "c.conf", "-w", "w.log"],
    ["--log", "{log}", "run", "-k", "x", "-c", "c.conf"],
    ["--log", "{log}"],
], ids=["no-log", "no-key", "no-wg-log", "no-subcommand"])
def test_a_rejected_command_line_exits_2_and_touches_no_log(tmp_path, args):
    log = tmp_path / "controller.log"
    result = pilot(tmp_path, *[a.format(log=log) for a in args])
    assert result.returncode == 2
    assert result.stderr.startswith("error: ")
    assert result.stdout == ""
    assert not log.exists()


def test_help_and_version_exit_0(tmp_path):
    help = pilot(tmp_path, "--help")
    assert help.returncode == 0 and "A subcommand for running controller" in help.stdout
    version = pilot(tmp_path, "--version")
    assert (version.returncode, version.stdout) == (0, "wg-pilot 1.0\n")


def test_a_missing_configuration_is_fatal_before_any_tunnel_command(tmp_path):
    log = tmp_path / "controller.log"
    log.write_text("left from an earlier run\n")
    result = pilot(tmp_path, "--log", log, "run", "-k", "zob-rud", "-c", tmp_path / "absent.conf",
                   "--wg-log", tmp_path / "wg.log")
    assert result.returncode == 101
    assert "absent.conf" in result.stderr
    assert log.read_text() == "", "the log is emptied, and no tunnel command ran"


def test_a_log_that_cannot_be_opened_is_fatal(tmp_path):
    result = pilot(tmp_path, "--log", tmp_path / "no/such/folder/c.log", "terminate")
    assert result.returncode == 101
    assert "c.log" in result.stderr


@pytest.mark.parametrize("line", [
    "Address = 10.66.0.2/32; touch /tmp/x",
    "Address = 10.66.0.2/40",
    "ListenPort = 51820 dev lo",
])
def test_the_tunnel_service_refuses_a_bad_configuration_and_leaves_nothing(lab, line):
    folder = lab.tmp / "copy"
    folder.mkdir()
    config = folder / "wg-vaxo.conf"
    config.write_text(lab.client_config().read_text().replace("[Interface]\n", f"[Interface]\n{line}\n"))
    result = run("ip", "netns", "exec", lab.client, lab.workspace.program / "wireguard", "/installtunnelservice",
                 config, check=False)
    assert result.returncode == 1
    assert "Cannot install tunnel wg-vaxo" in result.stdout
    assert lab.client_key not in result.stdout + result.stderr
    assert not lab.has_tunnel()


def test_the_tunnel_service_takes_names_and_commands_it_knows_only(lab):
    service = lab.workspace.program / "wireguard"
    bad = run("ip", "netns", "exec", lab.client, service, "/uninstalltunnelservice", "../etc", check=False)
    assert bad.returncode == 1
    misnamed = lab.tmp / "wg vaxo.conf"
    misnamed.write_text(lab.client_config().read_text())
    wrong = run("ip", "netns", "exec", lab.client, service, "/installtunnelservice", misnamed, check=False)
    assert wrong.returncode == 1 and "is not <tunnel name>.conf" in wrong.stdout
    unknown = run("ip", "netns", "exec", lab.client, service, "/startservice", "x", check=False)
    assert unknown.returncode == 1
    assert not lab.has_tunnel()
    absent = run("ip", "netns", "exec", lab.client, service, "/uninstalltunnelservice", TUNNEL, check=False)
    assert absent.returncode == 0 and "Tunnel wg-vaxo is not installed" in absent.stdout
