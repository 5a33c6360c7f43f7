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


def dns_line(count):
    return "DNS = " + ", ".join(f"10.{i // 250}.{i % 250}.53" for i in range(count))


@pytest.mark.parametrize("line,reason", [
    ("Address = 10.66.0.2/32; touch /tmp/x", "Address holds an entry that is not an address"),
    ("Address = 10.66.0.2/40", "Address holds an entry that is not an address"),
    ("ListenPort = 51820 dev lo", "ListenPort is not a number"),
    (dns_line(65), "DNS holds more than 64 entries"),
    ("DNS = 10.66.0.53, 10.66.0.54 ifconfig 6.6.6.6", "DNS holds an entry that is neither an address nor a domain"),
    # What the service's log readers and the GUI's line parser must never see raw.
    ("Address = 10.66.0.2/32\x1b[2J\x07", "Address holds an entry that is not an address: 10.66.0.2/32\\x1b[2J\\x07"),
    ("DNS = 10.66.0.53\x00\x7f", "DNS holds an entry that is neither an address nor a domain: 10.66.0.53\\x00\\x7f"),
], ids=["command", "prefix", "trailing-words", "too-many-dns", "dns-words", "control-address", "control-dns"])
def test_the_tunnel_service_refuses_a_bad_configuration_and_leaves_nothing(lab, line, reason):
    folder = lab.tmp / "copy"
    folder.mkdir()
    config = folder / "wg-vaxo.conf"
    config.write_text(lab.client_config().read_text().replace("DNS = 10.66.0.53, 10.66.0.54\n", "")
                      .replace("[Interface]\n", f"[Interface]\n{line}\n"))
    result = run(*lab.in_ns(lab.client, lab.workspace.program / "wireguard", "/installtunnelservice", config),
                 check=False)
    assert result.returncode == 1
    assert "Cannot install tunnel wg-vaxo" in result.stdout
    assert reason in result.stdout
    assert not any(c < " " and c != "\n" or c == "\x7f" for c in result.stdout), result.stdout
    assert lab.client_key not in result.stdout + result.stderr
    assert not lab.has_tunnel()


def test_a_push_reply_too_long_for_a_datagram_is_refused_before_any_tunnel_exists(lab):
    # A commented line counts for the push reply (it is read as the GUI is told), though the
    # tunnel service never reads it: the controller itself must refuse what it could not send.
    config = lab.client_config(extra_interface="# " + dns_line(5000) + "\n")
    log = lab.tmp / "controller.log"
    pilot = lab.start_run(config, log)
    assert pilot.wait(timeout=20) == 101
    assert "DNS" in pilot.stderr.read().decode()
    assert "WireGuard Start command" not in log.read_text()
    assert not lab.has_tunnel()
    assert not lab.copy_path().exists(), "a failed run leaves its copy of the private key behind"


def test_the_tunnel_service_takes_names_and_commands_it_knows_only(lab):
    service = lab.workspace.program / "wireguard"
    bad = run(*lab.in_ns(lab.client, service, "/uninstalltunnelservice", "../etc"), check=False)
    assert bad.returncode == 1
    misnamed = lab.tmp / "wg vaxo.conf"
    misnamed.write_text(lab.client_config().read_text())
    wrong = run(*lab.in_ns(lab.client, service, "/installtunnelservice", misnamed), check=False)
    assert wrong.returncode == 1 and "is not <tunnel name>.conf" in wrong.stdout
    unknown = run(*lab.in_ns(lab.client, service, "/startservice", "x"), check=False)
    assert unknown.returncode == 1
    assert not lab.has_tunnel()
    absent = run(*lab.in_ns(lab.client, service, "/uninstalltunnelservice", TUNNEL), check=False)
    assert absent.returncode == 0 and "Tunnel wg-vaxo is not installed" in absent.stdout


def test_an_uninstall_the_kernel_refuses_leaves_the_link_and_says_so(lab):
    # A link of the tunnel's name that the caller may not remove (here the caller has no right to)
    # is no removed tunnel, and its routes stay with it.
    run("ip", "-n", lab.client, "link", "add", TUNNEL, "up", "type", "bridge")
    run("ip", "-n", lab.client, "route", "add", "10.77.0.0/16", "dev", TUNNEL, "proto", "86")
    lab.workspace.top.chmod(0o711)
    result = run(*lab.in_ns(lab.client, "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            lab.workspace.program / "wireguard", "/uninstalltunnelservice", TUNNEL), check=False)
    assert result.returncode == 1, result.stdout + result.stderr
    assert "Cannot uninstall tunnel wg-vaxo: the link could not be removed" in result.stdout
    assert "Tunnel wg-vaxo removed" not in result.stdout
    assert lab.has_tunnel()
    assert "10.77.0.0/16 dev wg-vaxo proto 86" in lab.client_ip("route", "show").stdout
