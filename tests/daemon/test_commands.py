"""Every request keyword: the exact argument vector its program gets, its two replies, and the
requests that are refused without a reply while the service keeps serving."""

import os

import pytest

from vaxo_testing import WG_PRIVATE_KEY as PRIVATE_KEY, WG_PUBLIC_KEY as PUBLIC_KEY, wait_until


def config_file(workspace, name, text=f"[Interface]\nPrivateKey = {PRIVATE_KEY}\n", uid=0):
    path = workspace.root / "var/lib/VAXO/config" / name
    path.write_text(text)
    os.chown(path, uid, uid)
    path.chmod(0o600)
    return path


def test_tunnel_config_folder_is_root_owned_and_sticky(workspace, daemon):
    info = os.stat(workspace.root / "var/lib/VAXO/config")
    assert (info.st_uid, info.st_gid, info.st_mode & 0o7777) == (0, 0, 0o1733)


def expected_table(workspace):
    log = workspace.log_dir
    program = workspace.program
    return [
        # (request, program, its arguments, reply name, exit code)
        ("1,firewall all enable shutwall 192.0.2.10 0.0.0.0 -1", "shutwall",
         ["all", "enable", "shutwall", "192.0.2.10", "0.0.0.0", "-1"], "firewall-all-enable-shutwall", 0),
        ("2,firewall ipv4 disable all 192.0.2.10", "shutwall",
         ["ipv4", "disable", "all", "192.0.2.10"], "firewall-ipv4-disable-all", 3),
        ("3,setdns 10.9.0.1,10.9.0.2", "dnskeeper", ["setdns", "10.9.0.1,10.9.0.2"], "setdns", 1),
        ("4,setdns \"{A B} 10.9.0.1\"", "dnskeeper", ["setdns", "{A B} 10.9.0.1"], "setdns", 1),
        ("5,dnskeeper restoredns file", "dnskeeper", ["restoredns", "file"], "dnskeeper", 1),
        ("6,dnskeeper", "dnskeeper", ["", ""], "dnskeeper", 1),
        ("7,route add 10.1.1.1 7", "vaxo-controller", ["route", "add", "10.1.1.1", "7"], "route", 0),
        ("8,route delete 10.1.1.1", "vaxo-controller", ["route", "delete", "10.1.1.1", ""], "route", 0),
        ("9,setup init", "vaxo-controller", ["init"], "setup", 0),
        ("10,setup ms_tcpip6 eth0:1;eth1:0", "vaxo-controller", ["ms_tcpip6", "eth0:1;eth1:0"], "setup", 0),
        ("11,setup init extra", "vaxo-controller", ["init"], "setup", 0),
        ("12,setup ms_tcpip6 a b", "vaxo-controller", ["ms_tcpip6"], "setup", 0),
        ("13,setup msedge list", "vaxo-controller", ["msedge", "list"], "setup", 0),
        ("14,killvaxo wireguard", "wg-pilot", ["--log", f"{log}/wg-vaxo-controller-stop.log", "terminate"],
         "killvaxo", 0),
        ("15,killvaxo openvpn", "taskkill", ["/f", "/im", "openvpn.exe", "/t", "/fi", "status eq running"],
         "killvaxo", 0),
        ("16,logoff", "logoff.sh", [], "logoff", 0),
    ]


def test_every_keyword_starts_its_program_with_the_exact_arguments(workspace, recorder, daemon, probe):
    recorder.control("shutwall", exit=0)
    table = expected_table(workspace)
    for request, program, arguments, reply, code in table:
        recorder.control(program, exit=code)
        number = request.split(",")[0]
        before = len(recorder.entries())
        probe.send(request)
        probe.wait_reply(f"{number},{reply}::FINISHED::status::{code}")
        entries = recorder.entries()
        assert len(entries) == before + 1, request
        assert entries[-1]["name"] == program, request
        assert entries[-1]["argv"] == arguments, request
        replies = probe.replies()
        assert replies[-2:] == [f"{number},{reply}::STARTED::status::0",
                                f"{number},{reply}::FINISHED::status::{code}"], request


def test_wireguard_start_gets_a_root_only_copy_without_hook_lines(workspace, recorder, daemon, probe):
    source = config_file(workspace, "wg.conf",
                         f"[Interface]\nPrivateKey = {PRIVATE_KEY}\nAddress = 10.7.0.2/32\nPostUp = /bin/sh -c 'id'\n"
                         f"DNS = 10.7.0.1\n\n[Peer]\nPublicKey = {PUBLIC_KEY}\nAllowedIPs = 0.0.0.0/1\n"
                         "Endpoint = 192.0.2.1:9929\nPreDown = rm -rf /\n")
    probe.send(f"1,startvaxo wireguard \"{source}\" unused unused")
    probe.wait_reply("1,openvpn::FINISHED::status::0")
    (entry,) = recorder.entries("wg-pilot")
    copy = entry["argv"][6]
    assert entry["argv"] == ["--log", f"{workspace.log_dir}/wg-vaxo-controller.log", "run", "-k", "zob-rud",
                             "-c", copy, "--wg-log", f"{workspace.program}/wg-vaxo-connection.log"]
    assert copy.startswith(f"{workspace.root}/run/vaxo-daemon/processes/wg-pilot/") and copy.endswith("/wg.conf")
    assert entry["files"][copy] == (f"[Interface]\nPrivateKey = {PRIVATE_KEY}\nAddress = 10.7.0.2/32\n"
                                    f"DNS = 10.7.0.1\n[Peer]\nPublicKey = {PUBLIC_KEY}\nAllowedIPs = 0.0.0.0/1\n"
                                    "Endpoint = 192.0.2.1:9929\n")
    # The copy is gone with the controller (before its FINISHED reply); the user's file is untouched.
    assert not os.path.exists(copy)
    assert "PostUp" in source.read_text()
    daemon.wait_message("Startvaxo: Configuration key 'PostUp' left out")


def test_wireguard_value_of_the_wrong_form_refuses_the_file(workspace, recorder, daemon, probe):
    # wg-pilot sends the DNS servers on to the client in a status line.
    source = config_file(workspace, "wg.conf", f"[Interface]\nPrivateKey = {PRIVATE_KEY}\nDNS = 10.7.0.1,\0, x\n"
                                               f"[Peer]\nPublicKey = {PUBLIC_KEY}\n")
    start = len(daemon.output.snapshot())
    probe.send(f"1,startvaxo wireguard \"{source}\" unused unused")
    daemon.wait_message(f"Startvaxo: File check failed, skipping: '{source}': line 3 holds a value of DNS that is "
                        "not allowed", start=start)
    probe.send("2,setup init")
    probe.wait_reply("2,setup::FINISHED::status::0")
    assert recorder.entries("wg-pilot") == []
    assert probe.replies() == ["2,setup::STARTED::status::0", "2,setup::FINISHED::status::0"]


def test_refused_requests_get_no_reply_and_start_nothing(workspace, recorder, daemon, probe):
    os.unlink(workspace.program / "dnskeeper")
    refused = [
        ("20,setdns", "Setdns: Arguments are missed"),
        ("21,setdns default", "Setdns: Run exe with default settings, skipping now"),
        ("22,firewall tcp enable shutwall 192.0.2.1", "Firewall: Argument 1 (m_tokens[1]) is incorrect. "
                                                      "Expected {ipv4|ipv6|all|update}"),
        ("23,firewall all on shutwall 192.0.2.1", "Firewall: Argument 2 (m_tokens[2]) is incorrect. "
                                                  "Expected {enable|disable}"),
        ("24,firewall all enable other 192.0.2.1", "Firewall: Argument 3 (m_tokens[3]) is incorrect. "
                                                   "Expected {shutwall"),
        ("25,firewall all enable shutwall", "Firewall: Arguments are missed"),
        ("26,route add", "Route: Arguments are missed"),
        ("27,setup", "Setup: Arguments are missed"),
        ("28,killvaxo", "Killvaxo: Arguments are missed"),
        ("29,startvaxo openvpn a b", "Startvaxo: Arguments are missed"),
        ("30,stopvaxo openvpn", "CommandThread: Wrong command, skipping"),
        ("31,setdns 10.9.0.1", "Setdns: Run exe '' with arg 1: 'setdns', arg 2: '10.9.0.1'"),
        ("32,dnskeeper a b", "CommandThread: Execute command: 'dnskeeper'"),
    ]
    for request, message in refused:
        start = len(daemon.output.snapshot())
        probe.send(request)
        daemon.wait_message(message, start=start)
    probe.send("40,setup init")
    probe.wait_reply("40,setup::FINISHED::status::0")
    assert probe.replies() == ["40,setup::STARTED::status::0", "40,setup::FINISHED::status::0"]
    assert [e["argv"] for e in recorder.entries()] == [["init"]]


def test_one_at_a_time_kinds_are_refused_while_running(workspace, recorder, daemon, probe):
    for name in ("wg-pilot", "logoff.sh", "taskkill"):
        recorder.control(name, sleep=30)
    source = config_file(workspace, "wg.conf")
    openvpn_conf = config_file(workspace, "vpn.ovpn", "client\n")
    password = config_file(workspace, "pw", "secret\n")
    try:
        # One tunnel program at a time: a second WireGuard controller is refused like OpenVPN.
        probe.send(f"1,startvaxo wireguard {source} x x")
        probe.wait_reply("1,openvpn::STARTED::status::0")
        probe.send(f"2,startvaxo wireguard {source} x x")
        # OpenVPN is refused while any tunnel program of the service runs.
        probe.send(f"3,startvaxo openvpn {openvpn_conf} {password} {workspace.top}/ovpn.log")
        probe.send("4,logoff")
        probe.send("5,logoff")
        probe.send("6,killvaxo openvpn")
        probe.send("7,killvaxo openvpn")
        recorder.wait_entries(1, "logoff.sh")
        recorder.wait_entries(1, "taskkill")
        probe.send("8,setup init")
        probe.wait_reply("8,setup::FINISHED::status::0")
        assert len(recorder.entries("wg-pilot")) == 1
        assert len(recorder.entries("logoff.sh")) == 1
        assert len(recorder.entries("taskkill")) == 1
        assert not any(r.startswith(("2,", "3,", "5,", "7,")) for r in probe.replies())
        assert "4,logoff::STARTED::status::0" in probe.replies()
    finally:
        for entry in recorder.entries():
            try:
                os.kill(entry["pid"], 9)
            except ProcessLookupError:
                pass


def test_a_tunnel_program_may_start_again_once_the_last_has_ended(workspace, recorder, daemon, probe):
    source = config_file(workspace, "wg.conf")
    recorder.control("wg-pilot", sleep=30)
    probe.send(f"1,startvaxo wireguard {source} x x")
    (first,) = recorder.wait_entries(1, "wg-pilot")
    probe.send(f"2,startvaxo wireguard {source} x x")
    probe.send("3,setup init")
    probe.wait_reply("3,setup::FINISHED::status::0")
    os.kill(first["pid"], 9)
    probe.wait_reply("1,openvpn::FINISHED::status::137")
    recorder.control("wg-pilot", exit=0)
    probe.send(f"4,startvaxo wireguard {source} x x")
    probe.wait_reply("4,openvpn::FINISHED::status::0")
    assert len(recorder.entries("wg-pilot")) == 2
    assert not any(r.startswith("2,") for r in probe.replies())


HOLDER = """#!/bin/sh
echo $$ >> {pids}
exec sleep 60
"""


def test_no_more_than_32_programs_run_at_once(workspace, recorder, daemon, probe):
    """Every request may start a program; a client that starts ones that never end must not make
    the service run them without bound (each holds service descriptors and tasks)."""
    pids = workspace.top / "holders"
    workspace.add_script("vaxo-controller", HOLDER.format(pids=pids))
    try:
        for number in range(1, 41):
            probe.send(f"{number},setup init")
        first = daemon.wait_message("ChildProcess: 32 programs run already, not starting "
                                    f"'{workspace.program}/vaxo-controller'")
        probe.send("41,setup init")
        # Requests are taken one per tick, in order: once this one is, all before it have run.
        probe.send("99,nothing")
        daemon.wait_message("CommandThread: Wrong command, skipping",
                            start=daemon.wait_message("SessionIPC[1]: New request: '99,nothing'", start=first))
        probe.wait_reply("32,setup::STARTED::status::0")
        wait_until(lambda: pids.exists() and len(pids.read_text().split()) == 32)
        running = [int(p) for p in pids.read_text().split()]
        # The refusals went on, counted, not one line each.
        assert sum("programs run already" in m for m in daemon.messages()) == 1
        replies = probe.replies()
        assert sorted(int(r.split(",")[0]) for r in replies if r.endswith("STARTED::status::0")) == list(range(1, 33))
        # Once they have ended there is room again, and the refusals are counted in one line.
        for pid in running:
            os.kill(pid, 9)
        for number in range(1, 33):
            probe.wait_reply(f"{number},setup::FINISHED::status::137")
        workspace.add_script("vaxo-controller", "#!/bin/sh\nexit 0\n")
        probe.send("42,setup init")
        probe.wait_reply("42,setup::FINISHED::status::0")
        daemon.wait_message("ChildProcess: Refused 8 more program start(s) while 32 programs ran", start=first)
    finally:
        for pid in (pids.read_text().split() if pids.exists() else []):
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass


def test_a_program_that_cannot_be_started_is_logged_and_unanswered(workspace, recorder, daemon, probe):
    # An executable file the system cannot run: its interpreter is missing.
    workspace.add_script("vaxo-controller", "#!/nonexistent/interpreter\n")
    start = len(daemon.output.snapshot())
    probe.send("1,setup init")
    daemon.wait_message(f"ChildProcess: Cannot start '{workspace.program}/vaxo-controller': No such file or directory",
                        start=start)
    workspace.add_script("vaxo-controller", "#!/bin/sh\nexit 0\n")
    probe.send("2,setup init")
    probe.wait_reply("2,setup::FINISHED::status::0")
    assert probe.replies() == ["2,setup::STARTED::status::0", "2,setup::FINISHED::status::0"]
