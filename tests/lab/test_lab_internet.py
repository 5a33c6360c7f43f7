"""The lab's internet: the web API double's record and scenarios, the two resolvers, the delayed
echoes, and a clean "down"."""

import json
import os
import socket
import struct
import subprocess
import time
from pathlib import Path

import pytest

LAB = Path(__file__).resolve().parent / "lab.sh"

# Runs in the client namespace: one echo request to each address given (argv[2:]), all at once;
# waits until every address of the comma-separated argv[1] has answered (at most 20 s), then
# prints "<address> <milliseconds>" for each answer received.
ECHO = r"""
import socket, struct, sys, time
def checksum(data):
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xffff)
    return (~(total + (total >> 16))) & 0xffff
expected = set(sys.argv[1].split(","))
s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
sent = {}
for seq, target in enumerate(sys.argv[2:]):
    header = struct.pack("!BBHHH", 8, 0, 0, 0x4242, seq) + b"vaxo-lab"
    # Taken before sending: the answer cannot come sooner than this plus the delay.
    sent.setdefault(target, time.monotonic())
    s.sendto(header[:2] + struct.pack("!H", checksum(header)) + header[4:], (target, 0))
answered = {}
deadline = time.monotonic() + 20.0
while not expected <= set(answered) and time.monotonic() < deadline:
    s.settimeout(max(0.01, deadline - time.monotonic()))
    try:
        data, (source, _) = s.recvfrom(2048)
    except socket.timeout:
        break
    if data[20] == 0 and source in sent and source not in answered:
        answered[source] = int((time.monotonic() - sent[source]) * 1000)
for address, ms in answered.items():
    print(address, ms, flush=True)
"""

# Runs in the client namespace: one DNS query for an A record; prints the answer's address
# count, or "timeout" after one and a half seconds.
QUERY = r"""
import socket, struct, sys
server, name = sys.argv[1], sys.argv[2]
question = b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0" + struct.pack("!HH", 1, 1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(1.5)
s.sendto(struct.pack("!HHHHHH", 0x1234, 0x0100, 1, 0, 0, 0) + question, (server, 53))
try:
    reply = s.recv(512)
except socket.timeout:
    print("timeout"); sys.exit(0)
print(struct.unpack("!H", reply[6:8])[0])
"""


def curl(lab, *args):
    command = lab.in_client("curl", "-sS", "--max-time", "20", "--cacert", lab.facts["LAB_WEB_CA"], *args)
    return subprocess.run(command, capture_output=True, text=True, timeout=30)


class Lab:
    def __init__(self):
        self.name = f"i{os.getpid() % 100000}"
        subprocess.run([str(LAB), "up", self.name], check=True, capture_output=True, timeout=120)
        out = subprocess.run([str(LAB), "env", self.name], check=True, capture_output=True, text=True).stdout
        self.facts = dict(line.split("=", 1) for line in out.split())

    def in_client(self, *args):
        return ["ip", "netns", "exec", self.facts["LAB_CLIENT_NS"], *[str(a) for a in args]]

    def python(self, script, *args):
        out = subprocess.run(self.in_client("/usr/bin/python3", "-c", script, *args), capture_output=True,
                             text=True, timeout=30, check=True).stdout
        return dict(line.split(" ", 1) for line in out.splitlines())

    def query(self, server, name):
        return subprocess.run(self.in_client("/usr/bin/python3", "-c", QUERY, server, name), capture_output=True,
                              text=True, timeout=30, check=True).stdout.strip()

    def scenario(self, routes):
        path = Path(self.facts["LAB_WEBAPI_SCENARIO"])
        path.with_suffix(".new").write_text(json.dumps(routes))
        os.replace(path.with_suffix(".new"), path)

    def echo_record(self):
        return [json.loads(line) for line in Path(self.facts["LAB_PING_RECORD"]).read_text().splitlines()]

    def records(self):
        path = Path(self.facts["LAB_WEBAPI_RECORD"])
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def down(self):
        subprocess.run([str(LAB), "down", self.name], capture_output=True, timeout=120)


@pytest.fixture(scope="module")
def lab():
    lab = Lab()
    yield lab
    lab.down()


def test_every_request_is_recorded_with_its_form_in_order(lab):
    api = lab.facts["LAB_API_ADDRESS"]
    result = curl(lab, "-X", "PUT", "-H", "Vaxo-Test: one", "--data-raw",
                  "username=a%2Bb+c&password=%E2%82%AC%26%3D&data%5Bipv6_enabled%5D=1&empty=", api + "/v2/api/client/user")
    assert result.returncode == 0, result.stderr
    record = lab.records()[-1]
    assert (record["route"], record["method"], record["host"], record["path"]) == (
        "user", "PUT", "api.vaxo.test", "/v2/api/client/user")
    assert record["form"] == [["username", "a+b c"], ["password", "€&="], ["data[ipv6_enabled]", "1"], ["empty", ""]]
    assert ["Vaxo-Test", "one"] in record["headers"]
    assert record["client"] == lab.facts["LAB_CLIENT_IP"]


@pytest.mark.parametrize("word,countries,frankfurt", [
    ("de", ["Schweden", "Norwegen", "Deutschland", "Niederlande", "Vereinigte Staaten"], "Frankfurt am Main"),
    ("sv", ["Sverige", "Norge", "Tyskland", "Nederländerna", "USA"], "Frankfurt am Main"),
    ("no", ["Sverige", "Norge", "Tyskland", "Nederland", "USA"], "Frankfurt am Main"),
    ("en", ["Sweden", "Norway", "Germany", "Netherlands", "United States"], "Frankfurt"),
    # A word the double has no names for (the program sends "c" in the C locale), and none.
    ("c", ["Sweden", "Norway", "Germany", "Netherlands", "United States"], "Frankfurt"),
    (None, ["Sweden", "Norway", "Germany", "Netherlands", "United States"], "Frankfurt"),
])
def test_the_server_list_names_places_in_the_language_the_program_asks_for(lab, word, countries, frankfurt):
    header = ["-H", f"Vaxo-App-Locale: {word}"] if word else []
    result = curl(lab, *header, lab.facts["LAB_API_ADDRESS"] + "/v2/api/client/entry")
    datacenters = json.loads(result.stdout)["datacenters"]
    assert [d["country_name"] for d in datacenters] == countries
    assert [d["city"] for d in datacenters] == ["Stockholm", "Oslo", frankfurt, "Amsterdam", "New York"]
    # Only the names: codes, addresses and servers are the same in every language.
    assert [d["country"] for d in datacenters] == ["SE", "NO", "DE", "NL", "US"]


def test_scenarios_give_status_body_sequences_and_closed_connections(lab):
    ptr = lab.facts["LAB_API_ADDRESS"] + "/v2/api/client/ptr"
    lab.scenario({"ptr": [{"status": 418, "raw": "first"}, {"json": {"n": 2}, "headers": {"X-Lab": "yes"}},
                          {"close": True}, {"default": True}]})
    answers = [curl(lab, "-i", ptr) for _ in range(5)]
    assert answers[0].stdout.startswith("HTTP/1.1 418") and answers[0].stdout.endswith("first")
    assert "X-Lab: yes" in answers[1].stdout and answers[1].stdout.endswith('{"n": 2}')
    assert answers[2].returncode != 0 and answers[2].stdout == ""
    for default in answers[3:]:
        assert json.loads(default.stdout.split("\n\n", 1)[1])["ip"] == lab.facts["LAB_CLIENT_IP"]
    # A new scenario starts its sequences afresh.
    lab.scenario({"ptr": [{"status": 500}, {"status": 501}]})
    assert curl(lab, "-i", ptr).stdout.startswith("HTTP/1.1 500")


def test_a_delayed_reply_comes_no_sooner_than_its_delay(lab):
    lab.scenario({"vote": {"delay": 1.0, "json": {"success": True}}})
    started = time.monotonic()
    result = curl(lab, "-d", "vote=1", lab.facts["LAB_API_ADDRESS"] + "/v3/api/client/vote")
    assert time.monotonic() - started >= 1.0
    assert json.loads(result.stdout) == {"success": True}


def test_names_resolve_through_the_outer_resolver_which_logs_them(lab):
    result = curl(lab, lab.facts["LAB_IPV6_ECHO_ADDRESS"] + "/ip")
    assert json.loads(result.stdout)["origin"].startswith("fd00:18::")
    log = Path(lab.facts["LAB_DNS_LOG_OUTER"]).read_text()
    assert "query[AAAA] ipv6.vaxo.test from 198.18.0.2" in log
    assert lab.query(lab.facts["LAB_OUTER_DNS"], "abc123.leak.vaxo.test") == "1"
    assert "query[A] abc123.leak.vaxo.test from 198.18.0.2" in Path(lab.facts["LAB_DNS_LOG_OUTER"]).read_text()


def test_the_tunnel_resolver_cannot_be_reached_outside_a_tunnel(lab):
    assert lab.query(lab.facts["LAB_TUNNEL_DNS"], "api.vaxo.test") == "timeout"


def test_echoes_come_after_their_delays_and_the_silent_address_never_answers(lab):
    delays = json.loads(Path(lab.facts["LAB_PING_DELAYS"]).read_text())
    addresses = delays["addresses"]
    silent = [a for a, delay in addresses.items() if delay is None]
    answering = [a for a, delay in addresses.items() if delay is not None] + ["192.0.2.200"]
    assert silent and answering
    # The silent ones are asked first: by the time the others have answered they have been
    # dropped (the record says so), so they will never answer.
    answers = lab.python(ECHO, ",".join(answering), *silent, *answering)
    assert set(answers) == set(answering)
    for address in answering:
        assert int(answers[address]) >= addresses.get(address, delays["default"]), address
    assert {(e["address"], e["delay"]) for e in lab.echo_record()} >= {(a, None) for a in silent}
    # The delays are read again when the file changes.
    Path(lab.facts["LAB_PING_DELAYS"]).write_text(json.dumps({"default": None, "addresses": {"192.0.2.12": 5}}))
    answers = lab.python(ECHO, "192.0.2.12", "192.0.2.13", "192.0.2.12")
    assert list(answers) == ["192.0.2.12"]
    last = [entry for entry in lab.echo_record() if entry["address"] == "192.0.2.13"][-1]
    assert (last["source"], last["delay"]) == (lab.facts["LAB_CLIENT_IP"], None)


def test_update_server_serves_its_repositories_and_nothing_above_them(lab):
    base = lab.facts["LAB_UPDATES_ADDRESS"]
    status = ["-o", "/dev/null", "-w", "%{http_code}"]
    assert curl(lab, *status, base + "/client/new-updates/linux/x64/release/repo/Updates.xml").stdout == "200"
    for path in ("/../update-signing.key", "/client/../../update-signing.key", "/%2e%2e/update-signing.key"):
        assert curl(lab, "--path-as-is", *status, base + path).stdout == "404", path


def test_crash_collector_acknowledges_only_its_projects_key(lab):
    key, rest = lab.facts["LAB_CRASH_UPLOAD_ADDRESS"].split("//")[1].split("@")
    host, project = rest.split("/")
    status = ["-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "report"]
    assert curl(lab, *status, "-H", f"X-Crash-Key: {key}", f"https://{host}/api/{project}/report").stdout == "200"
    assert curl(lab, *status, "-H", "X-Crash-Key: " + "0" * 32, f"https://{host}/api/{project}/report").stdout == "401"
    assert curl(lab, *status, "-H", f"X-Crash-Key: {key}", f"https://{host}/api/1{project}/report").stdout == "404"


def test_down_leaves_nothing_behind():
    lab = Lab()
    state = Path(lab.facts["LAB_STATE"])
    pids = [int(p.read_text()) for p in state.glob("*.pid")]
    assert len(pids) >= 7
    # The WireGuard server's control socket is in the lab's own folder, not the machine's, which
    # every namespace shares; the lab's wg reaches it there.
    interface = lab.facts["LAB_WG_INTERFACE"]
    assert (Path(lab.facts["LAB_WG_RUN"]) / f"{interface}.sock").is_socket()
    assert not Path(f"/var/run/wireguard/{interface}.sock").exists()
    shown = subprocess.run([str(LAB), "wg", lab.name, "show", interface, "listen-port"], capture_output=True,
                           text=True, timeout=30)
    assert shown.stdout.strip() == lab.facts["LAB_WG_PORT"], shown.stderr
    lab.down()
    assert not state.exists()
    assert not Path(lab.facts["LAB_CLIENT_RESOLV_CONF"]).parent.exists()
    names = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    assert lab.facts["LAB_CLIENT_NS"] not in names and lab.facts["LAB_SERVER_NS"] not in names
    for pid in pids:
        # The lab's processes are ended (their namespaces go with the last of them).
        for _ in range(200):
            if not Path(f"/proc/{pid}").exists() or "zombie" in Path(f"/proc/{pid}/status").read_text():
                break
            time.sleep(0.05)
        else:
            pytest.fail(f"process {pid} still runs after down")

