"""The DNS-leak guard (DnsKeeper) driven as the application drives it, in a namespace with known
links: against the real service and the real dnskeeper in a throw-away system root, and against
a pipe double where the service must not answer. The resolver file is the oracle."""

import re
import sys
from pathlib import Path

import pytest

from dnsguard_testing import DRIVER, GuardDriver, LinkLab, write_resolver
from vaxo_netns import Namespace
from vaxo_testing import BIN_DIR, Daemon, Workspace, connect_probe, wait_until

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "service-link"))
from link_testing import PipeDouble  # noqa: E402

ORIGINAL = b"# the user's own\nsearch lab.example\nnameserver 192.0.2.53\noptions edns0\n"
FIX_LOG = re.compile(r"^DnsKeeper: FixDns: (.*), restore settings: (.*)$")
TICK_MS = 50


@pytest.fixture(scope="module")
def lab():
    links = LinkLab("dnsg")
    yield links
    links.close()


@pytest.fixture
def workspace():
    ws = Workspace(programs=("vaxo-daemon",), test_programs=("dnsguard-driver", "pipe-probe"))
    ws.add_program(BIN_DIR / "dnskeeper")
    ws.root.chmod(0o755)
    yield ws
    ws.cleanup()


def start_driver(workspace, prefix):
    return GuardDriver(workspace.env, argv=[str(workspace.program / DRIVER.name)], prefix=prefix)


def keeper(driver, tick_ms=TICK_MS, resend_ms=5000):
    driver.command("channel")
    driver.wait("signal", "initialConnectionStatusChanged 1", timeout=15)
    driver.ask(f"keeper {tick_ms} {resend_ms}", "result")
    driver.ask("readcurrent", "result")


def setdns_runs(daemon):
    """The arguments the service ran the DNS tool with, in order."""
    found = []
    for message in daemon.messages():
        match = re.search(r"with arg 1: 'setdns', arg 2: '(.*)'$", message)
        if match:
            found.append(match.group(1))
    return found


def resolver(workspace):
    return workspace.root / "etc/resolv.conf"


def saved(workspace):
    return workspace.root / "var/lib/dnskeeper/VAXO-DNS.ini"


def names_vpn_server(workspace, server="10.8.0.1"):
    return lambda: f"nameserver {server}\n".encode() in resolver(workspace).read_bytes()


# A resend time no busy machine reaches: the one fix the guard sends is the only one.
NO_RESEND_MS = 600000


def fixed(driver, workspace):
    """Waits until the guard's fix is in the resolver file and its success has come back: a tick
    that read the file before the service wrote it has acted by then, and no later tick finds
    anything to fix."""
    wait_until(names_vpn_server(workspace), what="VPN server in the resolver file")
    driver.wait_log("DnsKeeper: Setting up VAXO DNS addresses succeeded")


def test_connected_guard_applies_resets_and_restores(lab, workspace):
    write_resolver(workspace.root, ORIGINAL)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver = start_driver(workspace, lab.ns.exec_args())
        try:
            keeper(driver)
            driver.ask("enable 1", "result")
            driver.ask("dns 10.8.0.1", "result")

            # Prepare records the user's settings and at once sends a restore of them.
            driver.ask("state prepare", "result")
            daemon.wait_message(re.compile(r"with arg 1: 'setdns', arg 2: 'ID=\{.*\$reset:'$"))
            records = setdns_runs(daemon)[0][:-len("$reset:")].split("#")
            assert len(records) == 3  # up1, up2 and the tunnel's device: the enabled adapters
            assert all(r.endswith(";IPV4=192.0.2.53;IPV6=") for r in records)
            assert resolver(workspace).read_bytes() == ORIGINAL  # nothing saved: nothing changed
            driver.ask("state started", "result")

            mark = driver.mark()
            driver.ask("state connected", "result")
            driver.wait_log("DnsKeeper: Monitoring was started", start=mark)
            wait_until(names_vpn_server(workspace), what="VPN server in the resolver file")
            wait_until(saved(workspace).exists, what="saved settings")
            driver.wait("signal", "dnsProcessFinished true", start=mark)
            text = resolver(workspace).read_bytes()
            assert b"search lab.example\n" in text and b"options edns0\n" in text
            assert b"192.0.2.53" not in text
            fixes = [run for run in setdns_runs(daemon) if "$save:" in run]
            assert fixes[0] == "10.8.0.1$save:" + "#".join(records)

            # Another program puts its servers back while connected: the guard resets them.
            for rewrite in ("in place", "new file"):
                mark = driver.mark()
                if rewrite == "in place":
                    resolver(workspace).write_bytes(b"nameserver 198.18.0.99\n")
                else:
                    replacement = workspace.root / "etc/resolv.conf.dhcp"
                    replacement.write_bytes(b"search other.example\nnameserver 198.18.0.99\n")
                    replacement.rename(resolver(workspace))
                driver.wait_log(lambda line: line.startswith("DnsKeeper: Wrong DNS addresses detected"), start=mark)
                wait_until(names_vpn_server(workspace), what=f"reset after a rewrite {rewrite}")
            assert b"198.18.0.99" not in resolver(workspace).read_bytes()

            # The first state after connected ends the watch; its end restores.
            mark = driver.mark()
            driver.ask("state disconnecting", "result")
            driver.wait_log("DnsKeeper: Stopping DNS monitoring thread", start=mark)
            wait_until(lambda: not saved(workspace).exists(), what="saved settings removed")
            driver.wait_log("DnsKeeper::restoreDns finished with status: 0", start=mark)
            assert resolver(workspace).read_bytes() == ORIGINAL
            runs = len(setdns_runs(daemon))
            driver.ask("state stopped", "result")
            driver.ask("state stopped", "result")  # the adapters are gone: nothing more to send
            assert driver.close() == 0
            assert len(setdns_runs(daemon)) == runs
        finally:
            driver.close()


# The watch keeps the servers it last read, so that the costly adapter queries are not made every
# tick; a change of the resolver file is still seen at the very next tick, not 16 ticks later.
REWRITES = {
    "in place": lambda ws: resolver(ws).write_bytes(b"nameserver 198.18.0.99\n"),
    "in place, same size as the VPN's line": lambda ws: resolver(ws).write_bytes(b"nameserver 10.8.0.9\n"),
    "a new file renamed over it": lambda ws: (
        (ws.root / "etc/resolv.conf.dhcp").write_bytes(b"search other.example\nnameserver 198.18.0.99\n"),
        (ws.root / "etc/resolv.conf.dhcp").rename(resolver(ws))),
}
# A tick far away: the test gives every tick itself.
MANUAL_TICKS = 3_600_000


def wrong_dns(line):
    return line.startswith("DnsKeeper: Wrong DNS addresses detected")


def test_a_rewritten_resolver_file_is_seen_at_the_next_tick(lab, workspace):
    write_resolver(workspace.root, ORIGINAL)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver = start_driver(workspace, lab.ns.exec_args())
        try:
            # No resend wait: each rewrite here comes within 5 s of the previous fix, which the
            # guard would otherwise hold back until then (a rule of its own, tested elsewhere).
            keeper(driver, tick_ms=MANUAL_TICKS, resend_ms=0)
            driver.ask("enable 1", "result")
            driver.ask("dns 10.8.0.1", "result")
            driver.ask("state prepare", "result")
            daemon.wait_message(re.compile(r"with arg 1: 'setdns', arg 2: 'ID=\{.*\$reset:'$"))
            driver.ask("state started", "result")
            mark = driver.mark()
            driver.ask("state connected", "result")
            driver.wait_log("DnsKeeper: Monitoring was started", start=mark)

            def tick_and_fix():
                mark = driver.mark()
                assert driver.ask("tick", "result") == "tick"
                assert any(wrong_dns(line) for line in driver.logs(mark))
                wait_until(names_vpn_server(workspace), what="VPN server in the resolver file")
                driver.wait("signal", "dnsProcessFinished true", start=mark)
                # The fix's result dropped what the watch knew; the next tick reads the fixed file.
                mark = driver.mark()
                assert driver.ask("tick", "result") == "tick"
                assert not any(wrong_dns(line) for line in driver.logs(mark))

            tick_and_fix()
            for name, rewrite in REWRITES.items():
                rewrite(workspace)
                tick_and_fix()
            # Rewritten with the same servers: nothing to fix.
            fixes = len(setdns_runs(daemon))
            mark = driver.mark()
            resolver(workspace).write_bytes(b"# rewritten by a tool\nnameserver 10.8.0.1\n")
            assert driver.ask("tick", "result") == "tick"
            assert not any(wrong_dns(line) for line in driver.logs(mark))
            assert len(setdns_runs(daemon)) == fixes
            assert driver.close() == 0
        finally:
            driver.close()


def test_guard_switched_off_records_watches_and_restores_nothing(lab, workspace):
    write_resolver(workspace.root, b"nameserver 198.18.0.99\n")
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver = start_driver(workspace, lab.ns.exec_args())
        try:
            keeper(driver)
            driver.ask("dns 10.8.0.1", "result")
            for state in ("prepare", "started", "connected", "disconnecting", "stopped"):
                driver.ask("state " + state, "result")
            logs = driver.logs()
            assert "DnsKeeper: Prevent DNS leaks is disabled in client settings stopped DNS addresses: ()" in logs
            assert not any("Monitoring was started" in line or "User DNS settings saved" in line for line in logs)
            assert driver.close() == 0
        finally:
            driver.close()
        assert setdns_runs(daemon) == []
    assert resolver(workspace).read_bytes() == b"nameserver 198.18.0.99\n"


def test_servers_in_another_order_need_no_fix(lab, workspace):
    write_resolver(workspace.root, b"nameserver 10.8.0.2\nnameserver 10.8.0.1\n")
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver = start_driver(workspace, lab.ns.exec_args())
        try:
            keeper(driver)
            driver.ask("enable 1", "result")
            driver.ask("dns 10.8.0.1,10.8.0.2", "result")
            mark = driver.mark()
            driver.ask("state connected", "result")
            driver.wait_log("DnsKeeper: DNS is OK", start=mark)
            driver.wait("signal", "dnsProcessFinished true", start=mark)
            driver.ask("state disconnecting", "result")
            driver.wait_log("DnsKeeper: Stopping DNS monitoring thread", start=mark)
            assert driver.close() == 0
        finally:
            driver.close()
        assert [run for run in setdns_runs(daemon) if "$save:" in run] == []
        assert not any(line.startswith("DnsKeeper: Wrong DNS") for line in driver.logs())


def test_destroying_a_watching_guard_stops_its_thread_and_restores(lab, workspace):
    write_resolver(workspace.root, ORIGINAL)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver = start_driver(workspace, lab.ns.exec_args())
        try:
            keeper(driver, resend_ms=NO_RESEND_MS)
            driver.ask("enable 1", "result")
            driver.ask("dns 10.8.0.1", "result")
            driver.ask("state connected", "result")
            fixed(driver, workspace)
            mark = driver.mark()
            driver.ask("destroy", "result")
            logs = driver.logs(mark)
            assert "DnsKeeper: DNS monitoring thread is running, will be stopped now" in logs
            assert "DnsKeeper: DNS monitoring thread finished: true" in logs
            assert not any("Timers cannot be stopped" in line for line in logs), logs
            wait_until(lambda: resolver(workspace).read_bytes() == ORIGINAL, what="restore")
            wait_until(lambda: not saved(workspace).exists(), what="saved settings removed")
            assert driver.close() == 0
        finally:
            driver.close()


def test_guard_going_with_its_channel_leaves_the_restore_to_the_service(lab, workspace):
    write_resolver(workspace.root, ORIGINAL)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        driver = start_driver(workspace, lab.ns.exec_args())
        try:
            keeper(driver, resend_ms=NO_RESEND_MS)
            driver.ask("enable 1", "result")
            driver.ask("dns 10.8.0.1", "result")
            driver.ask("state connected", "result")
            fixed(driver, workspace)
            mark = driver.mark()
            assert driver.ask("destroychannel", "result") == "channel destroyed, keeper gone"
            logs = driver.logs(mark)
            assert "DnsKeeper: DNS monitoring thread is running, will be stopped now" in logs
            # Nothing reaches into the channel half destroyed, and the timer stops in its thread.
            assert not any(line.startswith("DaemonProxyBase: ") and "setdns" in line and "Receive" not in line
                           for line in logs), logs
            assert not any("Timers cannot be stopped" in line for line in logs), logs
            assert driver.close() == 0
        finally:
            driver.close()
        runs = setdns_runs(daemon)
    # The channel could carry no restore any more; the saved settings wait for the service.
    assert not any(run.endswith("$reset:") for run in runs)
    assert saved(workspace).exists()
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        wait_until(lambda: not saved(workspace).exists(), what="restore at the service's start")
    assert resolver(workspace).read_bytes() == ORIGINAL


def test_service_runs_the_tool_for_both_of_its_commands(workspace):
    write_resolver(workspace.root, ORIGINAL)
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        with connect_probe(workspace, daemon) as probe:
            probe.send("1,setdns 10.8.0.1$save:")
            probe.wait_reply("1,setdns::FINISHED::status::0")
            assert names_vpn_server(workspace)() and saved(workspace).exists()
            probe.send("2,setdns 10.8.0.1;rm$save:")  # the tool's allow list refuses it
            probe.wait_reply("2,setdns::FINISHED::status::2")
            probe.send("3,dnskeeper restoredns file")
            probe.wait_reply("3,dnskeeper::FINISHED::status::0")
    assert resolver(workspace).read_bytes() == ORIGINAL
    assert not saved(workspace).exists()


def test_forced_clean_up_takes_only_the_vpns_servers_away(lab, workspace):
    write_resolver(workspace.root, b"nameserver 192.0.2.53\nnameserver 10.8.0.1\nnameserver fd00::53\n")
    driver = start_driver(workspace, lab.ns.exec_args())
    try:
        driver.ask("dns 10.8.0.1", "result")
        mark = driver.mark()
        driver.command("channel")
        driver.ask("keeper", "result")
        driver.ask("clean", "result")
        driver.wait_log("DnsKeeper: Force restoring DNS addresses was done successfully", start=mark)
    finally:
        driver.close()
    assert resolver(workspace).read_bytes() == b"nameserver 192.0.2.53\nnameserver fd00::53\n"


# ---- A service that never answers -----------------------------------------------------------------

@pytest.fixture
def double(workspace):
    d = PipeDouble(workspace.socket)
    yield d
    d.close()


def fix_times(driver):
    return [(ms, FIX_LOG.match(text).group(1)) for ms, kind, text in driver.entries()
            if kind.startswith("log:") and FIX_LOG.match(text)]


def setdns_messages(double):
    return [text.split(",", 1)[1] for text in double.texts() if ",setdns " in text]


def test_unanswered_fix_is_repeated_only_after_the_resend_time(lab, workspace, double):
    # Without the limit the same fix would go out on every 20 ms tick. The gaps are read from the
    # log's own times, taken a little after each decision: a tenth of the resend time is left
    # for that delay.
    resend_ms = 1000
    write_resolver(workspace.root, b"nameserver 198.18.0.99\n")
    driver = start_driver(workspace, lab.ns.exec_args())
    try:
        keeper(driver, tick_ms=20, resend_ms=resend_ms)
        driver.ask("enable 1", "result")
        driver.ask("dns 10.8.0.1", "result")
        driver.ask("state connected", "result")
        wait_until(lambda: len(fix_times(driver)) >= 4, timeout=30, what="four fix requests")
        times = fix_times(driver)[:4]
        assert len({text for _, text in times}) == 1
        gaps = [b[0] - a[0] for a, b in zip(times, times[1:])]
        assert all(gap >= resend_ms * 0.9 for gap in gaps), gaps
        assert any(line.startswith("DnsKeeper: FixDns: already sent, wait for reply: ") for line in driver.logs())
        # Every logged fix went out once, and nothing else was asked of the DNS tool.
        wait_until(lambda: len(setdns_messages(double)) >= 4, what="fix requests at the pipe")
        # No prepare came before: the recorded settings text is empty.
        assert set(setdns_messages(double)) == {"setdns 10.8.0.1$save:"}
    finally:
        driver.close()


def test_a_different_fix_goes_out_at_once(lab, workspace, double):
    write_resolver(workspace.root, b"nameserver 198.18.0.99\n")
    driver = start_driver(workspace, lab.ns.exec_args())
    try:
        # A resend time far beyond the test: only a different request can go out again.
        keeper(driver, tick_ms=20, resend_ms=600000)
        driver.ask("enable 1", "result")
        driver.ask("dns 10.8.0.1", "result")
        driver.ask("state connected", "result")
        wait_until(lambda: len(setdns_messages(double)) >= 1, what="first fix")
        driver.ask("dns 10.8.0.5", "result")
        wait_until(lambda: len(setdns_messages(double)) >= 2, what="second fix")
        assert setdns_messages(double) == ["setdns 10.8.0.1$save:", "setdns 10.8.0.5$save:"]
    finally:
        driver.close()


def test_requests_carry_the_lists_as_the_guard_builds_them(lab, workspace, double):
    write_resolver(workspace.root, b"nameserver 192.0.2.53\n")
    driver = start_driver(workspace, lab.ns.exec_args())
    try:
        keeper(driver, tick_ms=20, resend_ms=600000)
        driver.ask("enable 1", "result")
        driver.ask("dns 10.8.0.1", "result")
        driver.ask("ipv6 1", "result")  # pushed, but the IPv6 list is empty: no trailing ","
        settings = driver.ask("settings", "settings")
        driver.ask("state prepare", "result")
        wait_until(lambda: len(setdns_messages(double)) >= 1, what="restore at prepare")
        assert setdns_messages(double)[0] == f"setdns {settings}$reset:"
        driver.ask("state connected", "result")
        wait_until(lambda: len(setdns_messages(double)) >= 2, what="fix")
        assert setdns_messages(double)[1] == f"setdns 10.8.0.1$save:{settings}"
        driver.ask("dns 10.8.0.1 fd00:0000:0000:0000:0000:0000:0000:0001", "result")
        wait_until(lambda: len(setdns_messages(double)) >= 3, what="fix with IPv6")
        assert setdns_messages(double)[2] == (
            f"setdns 10.8.0.1,fd00:0000:0000:0000:0000:0000:0000:0001$save:{settings}")
    finally:
        driver.close()


def test_without_adapters_a_fix_is_a_success_and_nothing_is_sent(workspace, double):
    write_resolver(workspace.root, b"nameserver 198.18.0.99\n")
    with Namespace("dnse") as bare:  # loopback only
        driver = start_driver(workspace, bare.exec_args())
        try:
            keeper(driver)
            driver.ask("enable 1", "result")
            driver.ask("dns 10.8.0.1", "result")
            mark = driver.mark()
            driver.ask("state connected", "result")
            driver.wait_log("DnsKeeper: Setting up VAXO DNS addresses succeeded", start=mark)
            driver.ask("state disconnecting", "result")
            driver.wait_log("DnsKeeper: Stopping DNS monitoring thread", start=mark)
            assert driver.close() == 0
        finally:
            driver.close()
    assert setdns_messages(double) == []
