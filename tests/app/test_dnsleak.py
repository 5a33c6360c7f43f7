"""The DNS-leak test in the lab, through a real OpenVPN tunnel: lookups that reach only the
tunnel's resolver are no leak; lookups the outer resolver sees are, and its address is named."""

import re
import subprocess
from pathlib import Path

import pytest

from gui_session import wait_until

IDENTIFIER = re.compile(r"^[0-9a-f]{35}$")
FAST_RETRY = ("--retry-delay-ms", "20")


def openvpn_config(lab):
    ca = Path(lab["LAB_CA"]).read_text()
    key = Path(lab["LAB_STATIC_KEY"]).read_text()
    lines = ["client", "dev tun", "proto udp", f"remote {lab['LAB_SERVER_IP']} {lab['LAB_UDP_PORT']}",
             "remote-cert-tls server", "data-ciphers AES-256-GCM", "pull", "nobind", "auth-user-pass auth.txt",
             "reneg-sec 0", "compress", "key-direction 1", "verb 3"]
    return "\n".join(lines) + f"\n<ca>\n{ca}</ca>\n<tls-auth>\n{key}</tls-auth>\n"


@pytest.fixture(scope="module")
def tunnel(lab, tmp_path_factory):
    """An OpenVPN tunnel from the client namespace to the lab's UDP server, up while the tests run."""
    folder = tmp_path_factory.mktemp("openvpn")
    (folder / "client.conf").write_text(openvpn_config(lab))
    auth = folder / "auth.txt"
    auth.write_text(f"{lab['LAB_USER']}\n{lab['LAB_PASSWORD']}\n")
    auth.chmod(0o600)
    process = subprocess.Popen(lab.in_client("openvpn", "--config", "client.conf"), cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seen = []
    try:
        for line in process.stdout:
            seen.append(line)
            if "Initialization Sequence Completed" in line or "AUTH_FAILED" in line:
                break
        assert "Initialization Sequence Completed" in "".join(seen), "".join(seen)
        yield
    finally:
        process.terminate()
        process.wait(timeout=10)


def passes(lab, mark):
    """The test's passes as the double saw them: the identifiers looked up before each check,
    and the identifiers that check asked about."""
    result = []
    looked_up = []
    for request in lab.requests(mark):
        if request["route"] == "leak-lookup":
            looked_up.append(request["host"].split(".")[0])
        elif request["route"] == "dnsleak":
            query = request["query"]
            assert query.startswith("identifiers=")
            result.append((looked_up, query[len("identifiers="):].split(",")))
            looked_up = []
    assert looked_up == []
    return result


def test_lookups_through_the_tunnel_resolver_are_no_leak(lab, client, tunnel):
    mark = lab.mark()
    run = client.probe("dnscheck", resolv_conf=f"nameserver {lab['LAB_TUNNEL_DNS']}\n")
    assert run.one("requestDnsCheckFinished") == [True, "", 0]
    [(looked_up, asked)] = passes(lab, mark)
    assert len(asked) == 5 and len(set(asked)) == 5
    assert sorted(looked_up) == sorted(asked)
    assert all(IDENTIFIER.match(i) for i in asked)
    tunnel_log = Path(lab["LAB_DNS_LOG_TUNNEL"]).read_text()
    outer_log = Path(lab["LAB_DNS_LOG_OUTER"]).read_text()
    assert all(i in tunnel_log for i in asked)
    assert not any(i in outer_log for i in asked)


def test_lookups_the_outer_resolver_sees_are_a_leak_after_ten_passes(lab, client, tunnel):
    mark = lab.mark()
    run = client.probe("dnscheck", options=FAST_RETRY, resolv_conf=f"nameserver {lab['LAB_OUTER_DNS']}\n")
    assert run.one("requestDnsCheckFinished") == [False, lab["LAB_OUTER_DNS"], 0]
    found = passes(lab, mark)
    assert len(found) == 10
    every = [i for _, asked in found for i in asked]
    assert len(every) == 50 and len(set(every)) == 50
    for looked_up, asked in found:
        assert sorted(looked_up) == sorted(asked)


def test_asking_again_while_a_check_runs_neither_doubles_nor_prolongs_it(lab, client, tunnel):
    # The DNS-leak guard reports every fix it makes, and every report asks for a check: each
    # request ends the pass that runs (a fresh one takes over, as one more of its ten attempts),
    # so a check that keeps finding a leak still ends, with one result.
    mark = lab.mark()
    run = client.probe("dnscheck", "repeated", options=FAST_RETRY,
                       resolv_conf=f"nameserver {lab['LAB_OUTER_DNS']}\n", timeout=60)
    assert run.one("requestDnsCheckFinished") == [False, lab["LAB_OUTER_DNS"], 0]
    assert 1 <= len(lab.requests(mark, route="dnsleak")) <= 10


def leak_reply(*addresses):
    return {"json": {"success": False, "unallowed": [{"ip": a, "isp": "x", "country": "y", "countryCode": "z"}
                                                     for a in addresses]}}


def test_asked_again_while_the_check_is_out_the_old_answer_no_longer_counts(lab, client, tunnel):
    """A new connection's resolvers are set while the earlier tunnel's check is still out: that
    check's (clean) answer is not the new connection's, whose own check finds the leak."""
    lab.scenario({"dnsleak": [{"delay": 3, "json": {"success": True}}, leak_reply("192.0.2.53")]})
    mark = lab.mark()
    process = client.start_probe("dnscheck", "asked-again", options=FAST_RETRY,
                                 resolv_conf=f"nameserver {lab['LAB_TUNNEL_DNS']}\n")
    try:
        wait_until(lambda: lab.requests(mark, route="dnsleak"), 30, "the first pass sent no check")
        process.stdin.write("again\n")
        process.stdin.flush()
    finally:
        run = client.finish(process)
    assert run.one("requestDnsCheckFinished") == [False, "192.0.2.53", 0]
    checks = lab.requests(mark, route="dnsleak")
    # The first pass and then the fresh ones, which count on from it: ten attempts in all.
    assert len(checks) == 10
    identifiers = [set(c["query"][len("identifiers="):].split(",")) for c in checks]
    assert all(not (a & b) for i, a in enumerate(identifiers) for b in identifiers[i + 1:])


def test_a_check_asked_for_right_after_a_result_waits_the_retry_delay(lab, client, tunnel):
    # Checks never run back to back: the next one's first lookup comes no sooner after the last
    # one's answer than a retry would.
    mark = lab.mark()
    run = client.probe("dnscheck", "then", "dnscheck", options=("--retry-delay-ms", "700"),
                       resolv_conf=f"nameserver {lab['LAB_TUNNEL_DNS']}\n")
    assert run.of("requestDnsCheckFinished") == [[True, "", 0], [True, "", 0]]
    requests = lab.requests(mark)
    [first_check] = [i for i, r in enumerate(requests) if r["route"] == "dnsleak"][:1]
    later_lookups = [r for r in requests[first_check + 1:] if r["route"] == "leak-lookup"]
    assert len(later_lookups) == 5
    assert min(r["time"] for r in later_lookups) - requests[first_check]["time"] >= 0.6


def test_a_leak_while_the_check_is_inactive_reports_none(lab, client, tunnel):
    mark = lab.mark()
    run = client.probe("dnscheck", "inactive", resolv_conf=f"nameserver {lab['LAB_OUTER_DNS']}\n")
    assert run.one("requestDnsCheckFinished") == [True, "", 0]
    assert len(passes(lab, mark)) == 1


def test_a_leak_found_once_is_retried_until_clean(lab, client, tunnel):
    leak = {"json": {"success": False, "unallowed": [{"ip": "192.0.2.53", "isp": "x", "country": "y",
                                                      "countryCode": "z"},
                                                     {"ip": "192.0.2.54", "isp": "x", "country": "y",
                                                      "countryCode": "z"}]}}
    lab.scenario({"dnsleak": [leak, {"status": 503}, {"default": True}]})
    mark = lab.mark()
    run = client.probe("dnscheck", options=FAST_RETRY, resolv_conf=f"nameserver {lab['LAB_TUNNEL_DNS']}\n")
    assert run.one("requestDnsCheckFinished") == [True, "", 0]
    assert len(passes(lab, mark)) == 3


@pytest.mark.parametrize("reply,result", [
    ({"json": {"success": False, "unallowed": [{"ip": "192.0.2.53"}, {"ip": "192.0.2.54"}]}},
     [False, "192.0.2.53,192.0.2.54", 0]),
    ({"status": 503}, [False, "", 403]),
    ({"raw": "not json"}, [False, "", 0]),
])
def test_a_check_that_keeps_failing_reports_its_last_answer(lab, client, reply, result):
    lab.scenario({"dnsleak": reply})
    mark = lab.mark()
    run = client.probe("dnscheck", options=FAST_RETRY)
    assert run.one("requestDnsCheckFinished") == result
    assert len(passes(lab, mark)) == 10
