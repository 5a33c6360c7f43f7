"""wg-pilot run and terminate against a real WireGuard server in namespaces."""

import os
import signal
import stat
import time

import pytest

from conftest import (CLIENT_TUNNEL, CLIENT_TUNNEL6, ENDPOINT, SERVER_TUNNEL, TUNNEL, byte_counts, programs_started,
                      run, traced_child)
from vaxo_testing import TEST_BIN_DIR, wait_until

PUSH_REPLY = (b">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 10.66.0.53,"
              b"dhcp-option DNS 10.66.0.54,ifconfig-ipv6 fd00:66::2 fd00:66::2,ifconfig 10.66.0.2 10.66.0.2")


def test_run_brings_the_tunnel_up_reports_it_and_ctrl_c_takes_it_down(lab):
    marker = lab.tmp / "hook-ran"
    config = lab.client_config(extra_interface=f"PostUp = touch {marker}\nPreUp = touch {marker}\n")
    listener = lab.listen()
    log = lab.tmp / "controller.log"
    pilot = lab.start_run(config, log)

    first = listener.wait_count(4)
    assert first[:4] == [b">CONNECTED:", b">DEVNAME:wg-vaxo", PUSH_REPLY, first[3]]
    assert first[3].startswith(b">BYTECOUNT:") and first[3].endswith(b"\n")
    assert first[3].count(b"\n") == 1
    # Every line comes from a privileged port: the GUI can tell that root sent it even once the
    # line's socket is gone.
    assert all(0 < port < 1024 for port in listener.ports()), listener.ports()

    # The link carries the configured address and peer.
    addresses = lab.client_ip("-o", "address", "show", "dev", TUNNEL).stdout
    assert f"inet {CLIENT_TUNNEL}/32" in addresses
    assert f"inet6 {CLIENT_TUNNEL6}/128" in addresses
    shown = run(*lab.in_ns(lab.client, "wg", "show", TUNNEL, "endpoints")).stdout
    assert f"{lab.server_public}\t{ENDPOINT}:51820" in shown

    # Traffic to the server's tunnel address crosses the tunnel, and the endpoint itself is still
    # reached outside it (the server sees the veth address, not the tunnel address).
    before = byte_counts(listener.datagrams())[-1]
    answers = lab.probe(SERVER_TUNNEL, 7001, count=20, size=1000)
    assert answers.count(CLIENT_TUNNEL) >= 18, answers
    assert lab.probe(ENDPOINT, 7002, count=3) == ["10.201.0.2"] * 3
    route = lab.client_ip("-o", "route", "get", ENDPOINT).stdout
    assert "via 10.201.0.1" in route and TUNNEL not in route

    # Byte counts follow the traffic.
    seen = len(listener.datagrams())
    wait_until(lambda: any(c[1] >= before[1] + 18 * 1000 for c in byte_counts(listener.datagrams()[seen:])),
               what="byte counts that include the test traffic")
    after = byte_counts(listener.datagrams())[-1]
    assert after[0] >= before[0] + 18 * 1000

    # The copy holds the private key: once the tunnel service has read it, it is gone; its folder
    # stays root's alone.
    copy = lab.copy_path()
    assert not copy.exists()
    assert stat.S_IMODE(copy.parent.stat().st_mode) == 0o700

    pilot.send_signal(signal.SIGINT)
    assert pilot.wait(timeout=10) == 0
    listener.wait_for(lambda d: d == b">DISCONNECTED:")
    assert listener.datagrams()[-1] == b">DISCONNECTED:"

    assert not lab.has_tunnel()
    assert "proto 86" not in lab.client_ip("route", "show").stdout
    assert "proto 86" not in lab.client_ip("-6", "route", "show").stdout
    assert lab.client_ip("-o", "route", "get", ENDPOINT).stdout.split()[1:3] == ["via", "10.201.0.1"]
    assert not marker.exists(), "hook lines of the configuration must never run"
    assert not copy.exists()

    text = log.read_text()
    assert lab.client_key not in text
    # The state dump ends without a line end, so whichever output comes next (the prompt, or the
    # statistics thread's first lines, which start at the same time) shares its line: split it off.
    state = ('>>> WireguardState { netif: "wg-vaxo", dns: ["10.66.0.53", "10.66.0.54"], ipv4: "10.66.0.2", '
             'ipv6: "fd00:66::2" }')
    assert text.count(state) == 1
    lines = text.replace(state, state + "\n").splitlines()
    assert lines[0] == "WireGuard Stop command : wireguard.exe /uninstalltunnelservice wg-vaxo"
    assert "WireGuard Stop status : exit code: 0" in lines
    assert f"WireGuard Start command : wireguard.exe /installtunnelservice {copy}" in lines
    assert "WireGuard Start status : exit code: 0" in lines
    assert state in lines
    assert "Press Ctrl-C, Ctrl-Break, or cleanly kill the process via WM_CLOSE." in lines
    assert ">CONNECTED:" in lines and ">DEVNAME:wg-vaxo" in lines and PUSH_REPLY.decode() in lines
    # Each byte count is followed by an empty line.
    index = next(i for i, line in enumerate(lines) if line.startswith(">BYTECOUNT:"))
    assert lines[index + 1] == ""
    tail = lines[lines.index("Received signal CtrlC"):]
    assert tail[-6:] == ["Terminating.",
                         "WireGuard Stop command : wireguard.exe /uninstalltunnelservice wg-vaxo",
                         "[#] ip link delete dev wg-vaxo", "Tunnel wg-vaxo removed",
                         "WireGuard Stop status : exit code: 0", ">DISCONNECTED:"]


def test_terminate_removes_the_tunnel_and_ends_the_running_controller(lab):
    listener = lab.listen()
    pilot = lab.start_run(lab.client_config(), lab.tmp / "controller.log")
    listener.wait_for(lambda d: d == b">CONNECTED:")

    stop_log = lab.tmp / "stop.log"
    result = lab.run_pilot("--log", stop_log, "terminate")
    assert result.returncode == 0, result.stderr

    assert pilot.wait(timeout=10) == -signal.SIGKILL
    assert not lab.has_tunnel()
    assert not lab.copy_path().exists()
    assert "proto 86" not in lab.client_ip("route", "show").stdout
    # wireguard-go, ended with its controller, leaves no control socket behind either.
    assert not (lab.workspace.wireguard_run / f"{TUNNEL}.sock").exists()
    time.sleep(0.3)
    assert b">DISCONNECTED:" not in listener.datagrams()
    # The controllers end before the tunnel goes, so that none of them can bring it back.
    lines = stop_log.read_text().splitlines()
    assert lines[:2] == ["WireGuard Controllers Stop command : taskkill /f /im wg-pilot.exe",
                         "WireGuard Controllers Stop status : exit code: 0"]
    assert lines[2] == "WireGuard Stop command : wireguard.exe /uninstalltunnelservice wg-vaxo"
    assert lines[-1] == "WireGuard Stop status : exit code: 0"

    # Nothing left to end: taskkill's "not found" code is only reported.
    again = lab.run_pilot("--log", stop_log, "terminate")
    assert again.returncode == 0
    assert stop_log.read_text().splitlines()[1] == "WireGuard Controllers Stop status : exit code: 128"


@pytest.mark.parametrize("sig,name", [(signal.SIGTERM, "CloseWindow"), (signal.SIGQUIT, "CtrlBreak"),
                                      (signal.SIGHUP, "CloseWindow")])
def test_every_console_signal_stops_cleanly(lab, sig, name):
    listener = lab.listen()
    log = lab.tmp / "controller.log"
    pilot = lab.start_run(lab.client_config(allowed=f"{SERVER_TUNNEL}/32"), log)
    listener.wait_for(lambda d: d == b">CONNECTED:")
    pilot.send_signal(sig)
    assert pilot.wait(timeout=10) == 0
    assert f"Received signal {name}" in log.read_text().splitlines()
    listener.wait_for(lambda d: d == b">DISCONNECTED:")
    assert not lab.has_tunnel()
    assert not lab.copy_path().exists()
    assert not (lab.workspace.wireguard_run / f"{TUNNEL}.sock").exists()


def test_a_second_run_replaces_the_first_and_starts_a_fresh_log(lab):
    log = lab.tmp / "controller.log"
    listener = lab.listen()
    first = lab.start_run(lab.client_config(), log)
    listener.wait_for(lambda d: d == b">CONNECTED:")
    first.send_signal(signal.SIGINT)
    assert first.wait(timeout=10) == 0
    first_log = log.read_text()

    second = lab.start_run(lab.client_config(allowed=f"{SERVER_TUNNEL}/32"), log)
    wait_until(lambda: len([d for d in listener.datagrams() if d == b">CONNECTED:"]) == 2, what="second CONNECTED")
    assert not lab.copy_path().exists()
    assert "10.66.0.1 dev wg-vaxo proto 86" in lab.client_ip("route", "show").stdout
    text = log.read_text()
    assert text.startswith("WireGuard Stop command") and "Received signal" not in text
    assert first_log.count("WireGuard Start command") == 1
    assert lab.probe(SERVER_TUNNEL, 7001, count=3).count(CLIENT_TUNNEL) >= 2
    assert "0.0.0.0/1" not in lab.client_ip("route", "show").stdout
    second.send_signal(signal.SIGINT)
    assert second.wait(timeout=10) == 0


def test_a_vanished_adapter_is_reported_three_times_then_as_an_error(lab):
    listener = lab.listen()
    pilot = lab.start_run(lab.client_config(allowed=f"{SERVER_TUNNEL}/32"), lab.tmp / "controller.log")
    listener.wait_for(lambda d: d == b">CONNECTED:")
    seen = len(listener.wait_for(lambda d: d.startswith(b">BYTECOUNT:")))
    lab.client_ip("link", "delete", TUNNEL)
    wait_until(lambda: listener.datagrams().count(b">ERROR:") >= 2, timeout=15, what="two errors")
    reports = [d for d in listener.datagrams() if not d.startswith(b">BYTECOUNT:")]
    assert reports[3:8] == [b">NO WG INTERFACE:"] * 3 + [b">ERROR:"] * 2
    assert reports.count(b">CONNECTED:") == 1
    assert seen >= 1
    pilot.send_signal(signal.SIGINT)
    assert pilot.wait(timeout=10) == 0


@pytest.mark.parametrize("server_knows_the_key", [True, False])
def test_the_handshake_is_read_as_the_server_answers_it(lab, server_knows_the_key):
    # What wg-pilot judges a tunnel by: a tunnel that has carried nothing has made no handshake,
    # and one whose server does not hold its key never makes one.
    key = None if server_knows_the_key else run("wg", "genkey").stdout.strip()
    listener = lab.listen()
    pilot = lab.start_run(lab.client_config(allowed=f"{SERVER_TUNNEL}/32", private_key=key), lab.tmp / "controller.log")
    listener.wait_for(lambda d: d == b">CONNECTED:")

    def handshake():
        return run(*lab.in_ns(lab.client, TEST_BIN_DIR / "handshake-probe", TUNNEL)).stdout.strip()

    assert handshake() == "none"
    answers = lab.probe(SERVER_TUNNEL, 7001, count=2)
    if server_knows_the_key:
        assert CLIENT_TUNNEL in answers
        assert handshake() == "made"
    else:
        assert answers == ["timeout"] * 2
        assert handshake() == "none"
    assert handshake() != "unknown"
    assert run(*lab.in_ns(lab.client, TEST_BIN_DIR / "handshake-probe", "wg-none")).stdout.strip() == "unknown"
    pilot.send_signal(signal.SIGINT)
    assert pilot.wait(timeout=10) == 0


def test_with_ipv6_off_the_tunnel_comes_up_on_ipv4_alone(lab):
    run("ip", "netns", "exec", lab.client, "sysctl", "-q", "-w", "net.ipv6.conf.default.disable_ipv6=1")
    listener = lab.listen()
    log = lab.tmp / "controller.log"
    pilot = lab.start_run(lab.client_config(), log)
    listener.wait_for(lambda d: d == b">CONNECTED:")
    assert "Note: IPv6 is disabled on wg-vaxo, its IPv6 addresses and routes are left out" in log.read_text()
    assert lab.probe(SERVER_TUNNEL, 7001, count=3).count(CLIENT_TUNNEL) >= 2
    assert "0.0.0.0/1 dev wg-vaxo" in lab.client_ip("route", "show").stdout
    pilot.send_signal(signal.SIGINT)
    assert pilot.wait(timeout=10) == 0
    assert not lab.has_tunnel()


def test_control_characters_never_reach_a_status_line(lab):
    # The tunnel service skips comments, but the push reply counts every "DNS = " line: a value
    # carrying control characters (a line feed is the line's end and cannot be inside) must
    # reach neither the GUI's datagram nor the controller's log raw.
    config = lab.client_config(allowed=f"{SERVER_TUNNEL}/32",
                               extra_interface="# DNS = 10.66.0.55\x07\x1b[31m\r\x00\t, \x7f\n")
    listener = lab.listen()
    log = lab.tmp / "controller.log"
    pilot = lab.start_run(config, log)
    push = listener.wait_for(lambda d: d.startswith(b">LOG:"))[0]
    assert push == PUSH_REPLY.replace(b",ifconfig-ipv6", b",dhcp-option DNS 10.66.0.55[31m,dhcp-option DNS ,ifconfig-ipv6")
    pilot.send_signal(signal.SIGINT)
    assert pilot.wait(timeout=10) == 0
    assert push.decode() in log.read_text().splitlines()
    # The state dump shows the values with their control characters escaped.
    assert not any(c < " " and c != "\n" or c == "\x7f" for c in log.read_text())


def test_a_run_starts_the_tunnel_service_and_wireguard_go_and_nothing_else(lab):
    # The link, its addresses and routes go straight to the kernel and the keys to the device's
    # control socket: no ip or wg per connect, and no try at a kernel link this kernel cannot make.
    listener = lab.listen()
    trace = lab.tmp / "run.trace"
    tracer = lab.start_traced(trace, "--log", lab.tmp / "controller.log", "run", "-k", "zob-rud",
                              "-c", lab.client_config(), "--wg-log", lab.tmp / "wg.log")
    listener.wait_for(lambda d: d == b">CONNECTED:", timeout=30)
    assert lab.probe(SERVER_TUNNEL, 7001, count=3).count(CLIENT_TUNNEL) >= 2
    os.kill(traced_child(tracer), signal.SIGINT)
    listener.wait_for(lambda d: d == b">DISCONNECTED:", timeout=30)
    # strace ends with the last program it follows: wireguard-go, which leaves with its link.
    assert tracer.wait(timeout=30) == 0, tracer.stderr.read()

    started = programs_started(trace)
    assert {name for name, _ in started} == {"wg-pilot", "wireguard", "wireguard-go"}, started
    assert [arguments for name, arguments in started if name == "wireguard"] == [
        ["/uninstalltunnelservice", TUNNEL], ["/installtunnelservice", str(lab.copy_path())],
        ["/uninstalltunnelservice", TUNNEL]]
    # (wireguard-go goes into the background by starting itself once more.)
    userspace = [arguments for name, arguments in started if name == "wireguard-go"]
    assert userspace and all(arguments == [TUNNEL] for arguments in userspace), started

    trace = lab.tmp / "terminate.trace"
    tracer = lab.start_traced(trace, "--log", lab.tmp / "stop.log", "terminate")
    assert tracer.wait(timeout=30) == 0, tracer.stderr.read()
    assert programs_started(trace) == [("wg-pilot", ["--log", str(lab.tmp / "stop.log"), "terminate"]),
                                       ("wireguard", ["/uninstalltunnelservice", TUNNEL])]


def test_the_device_takes_every_setting_of_the_configuration(lab):
    # Port, mark, MTU, a preshared key (the handshake needs the same one on both ends) and the
    # keepalive, as the real wg reads them back from the device.
    psk = run("wg", "genpsk").stdout.strip()
    psk_file = lab.tmp / "psk"
    psk_file.write_text(psk + "\n")
    run(*lab.in_ns(lab.server, "wg", "set", lab.server_link, "peer", lab.client_public, "preshared-key", psk_file))
    config = lab.client_config(extra_interface="ListenPort = 51999\nFwMark = 0x1234\nMTU = 1380\n",
                               allowed=f"{SERVER_TUNNEL}/32, 10.99.0.0/16",
                               extra_peer=f"PresharedKey = {psk}\nPersistentKeepalive = 25\n")
    listener = lab.listen()
    log = lab.tmp / "controller.log"
    pilot = lab.start_run(config, log)
    listener.wait_for(lambda d: d == b">CONNECTED:")

    interface, peer = [line.split("\t") for line in
                       run(*lab.in_ns(lab.client, "wg", "show", TUNNEL, "dump")).stdout.splitlines()]
    assert interface == [lab.client_key, lab.client_public, "51999", "0x1234"]
    assert peer[:4] == [lab.server_public, psk, f"{ENDPOINT}:51820", f"{SERVER_TUNNEL}/32,10.99.0.0/16"]
    assert peer[7] == "25"
    assert "mtu 1380" in lab.client_ip("link", "show", "dev", TUNNEL).stdout
    assert lab.probe(SERVER_TUNNEL, 7001, count=3).count(CLIENT_TUNNEL) >= 2

    pilot.send_signal(signal.SIGINT)
    assert pilot.wait(timeout=10) == 0
    assert not lab.has_tunnel()
    assert psk not in log.read_text()
