"""The lab itself: its OpenVPN servers accept the client configuration the product writes, and
every server it lists answers over WireGuard with the key listed for it."""

import json
import os
import subprocess
from pathlib import Path

import pytest

from vaxo_testing import holds_within

LAB = Path(__file__).resolve().parent / "lab.sh"


def client_config(facts, proto, address, port, key_block):
    ca = Path(facts["LAB_CA"]).read_text()
    key = Path(facts["LAB_STATIC_KEY"]).read_text()
    lines = ["client", "dev tun", f"proto {proto}", f"remote {address} {port}", "remote-cert-tls server",
             "data-ciphers AES-256-GCM", "pull", "nobind", "auth-user-pass auth.txt", "reneg-sec 0",
             "compress", "verb 3"]
    if key_block == "tls-auth":
        lines.append("key-direction 1")
    return "\n".join(lines) + f"\n<ca>\n{ca}</ca>\n<{key_block}>\n{key}</{key_block}>\n"


@pytest.fixture(scope="module")
def path_python(tmp_path_factory):
    """A `python3` first on PATH that records its call and fails, as a version manager's shim that
    cannot start in time would: the lab runs Debian's interpreter, named by its path."""
    folder = tmp_path_factory.mktemp("path")
    record = folder / "calls"
    shim = folder / "python3"
    shim.write_text(f"#!/bin/sh\necho \"$*\" >> {record}\nexit 1\n")
    shim.chmod(0o755)
    return {"PATH": f"{folder}:{os.environ['PATH']}", "record": record}


@pytest.fixture(scope="module")
def lab(path_python):
    name = f"l{os.getpid() % 100000}"
    env = dict(os.environ, PATH=path_python["PATH"])
    try:
        subprocess.run([LAB, "up", name], check=True, capture_output=True, timeout=120, env=env)
        out = subprocess.run([LAB, "env", name], check=True, capture_output=True, text=True, timeout=60,
                             env=env).stdout
        yield dict(line.split("=", 1) for line in out.split())
    finally:
        subprocess.run([LAB, "down", name], timeout=120)


def test_env_prints_the_facts_worked_out_at_up_and_no_python_from_path_runs(lab, path_python):
    assert not path_python["record"].exists(), path_python["record"].read_text()
    assert lab["LAB_DATACENTRE_IPS"].count(".") >= 8, lab  # two or more addresses worked out at up
    assert (Path(lab["LAB_STATE"]) / "env").read_text() == "".join(f"{k}={v}\n" for k, v in lab.items())
    # `env` asks nothing of a lab that is not up: it says so.
    gone = subprocess.run([LAB, "env", "nolab"], capture_output=True, text=True, timeout=60)
    assert (gone.returncode, gone.stdout, gone.stderr) == (1, "", "lab 'nolab' is not up\n")


@pytest.mark.parametrize("proto,port,server,key_block,password,completes", [
    ("udp", "LAB_UDP_PORT", "LAB_SERVER_IP", "tls-auth", "LAB_PASSWORD", True),
    ("tcp", "LAB_TCP_PORT", "LAB_SERVER_IP", "tls-auth", "LAB_PASSWORD", True),
    ("udp", "LAB_UDP_PORT", "LAB_SPECIAL_SERVER_IP", "tls-crypt", "LAB_PASSWORD", True),
    # The account's ports are 1194 and 443; a client over UDP may pick either on either server.
    ("udp", "LAB_TCP_PORT", "LAB_SERVER_IP", "tls-auth", "LAB_PASSWORD", True),
    ("udp", "LAB_TCP_PORT", "LAB_SPECIAL_SERVER_IP", "tls-crypt", "LAB_PASSWORD", True),
    ("udp", "LAB_UDP_PORT", "LAB_SERVER_IP", "tls-auth", None, False),
    # The data centres' own addresses lead to the servers on the server address.
    ("udp", "LAB_UDP_PORT", "LAB_DATACENTRE_IPS", "tls-auth", "LAB_PASSWORD", True),
    ("tcp", "LAB_TCP_PORT", "LAB_DATACENTRE_IPS", "tls-auth", "LAB_PASSWORD", True),
])
def test_openvpn_client_connects(lab, tmp_path, proto, port, server, key_block, password, completes):
    address = lab[server].split(",")[-1]  # the last of a list
    (tmp_path / "client.conf").write_text(client_config(lab, proto, address, lab[port], key_block))
    auth = tmp_path / "auth.txt"
    auth.write_text(f"{lab['LAB_USER']}\n{lab[password] if password else 'wrong'}\n")
    auth.chmod(0o600)
    process = subprocess.Popen(["ip", "netns", "exec", lab["LAB_CLIENT_NS"], "openvpn", "--config", "client.conf"],
                               cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seen = []
    try:
        for line in process.stdout:
            seen.append(line)
            if "Initialization Sequence Completed" in line or "AUTH_FAILED" in line:
                break
    finally:
        process.terminate()
        process.wait(timeout=10)
    text = "".join(seen)
    assert ("Initialization Sequence Completed" in text) == completes, text
    if not completes:
        assert "AUTH_FAILED" in text


def test_an_up_that_fails_leaves_nothing_behind(tmp_path):
    # The outer resolver cannot start: up fails half-way, with servers already running.
    (tmp_path / "dnsmasq").write_text("#!/bin/sh\nexit 1\n")
    (tmp_path / "dnsmasq").chmod(0o755)
    name = f"f{os.getpid() % 100000}"
    env = dict(os.environ, PATH=f"{tmp_path}:{os.environ['PATH']}")
    try:
        failed = subprocess.run([LAB, "up", name], capture_output=True, text=True, timeout=180, env=env)
        assert failed.returncode != 0, failed.stdout
        namespaces = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True, check=True).stdout
        assert f"{name}-cli" not in namespaces and f"{name}-srv" not in namespaces, namespaces
        assert not Path(f"/run/vaxo-lab-{name}").exists()
    finally:
        subprocess.run([LAB, "down", name], timeout=120)


def wg_handshakes(lab, link):
    """{public key: time of the latest handshake} of the client link's peers (0: none yet)."""
    shown = subprocess.run(["ip", "netns", "exec", lab["LAB_CLIENT_NS"], "wg", "show", link, "latest-handshakes"],
                           capture_output=True, text=True, timeout=30, check=True).stdout
    return {key: int(when) for key, when in (line.split("\t") for line in shown.splitlines())}


def test_every_server_listed_answers_over_wireguard_with_its_key(lab, tmp_path):
    """A tunnel to a listed server is made with the key the list gives for it, at the port the
    client's template names: the server must complete the handshake for that key."""
    listed = json.loads((Path(lab["LAB_WEBAPI_DIR"]) / "servers.json").read_text())
    servers = [(s["name"], s["ip"], s["public_key"]) for d in listed["datacenters"] for s in d["servers"]]
    assert len(servers) >= 7 and all(key for _, _, key in servers), servers
    in_client = ["ip", "netns", "exec", lab["LAB_CLIENT_NS"]]
    private = subprocess.run(["wg", "genkey"], capture_output=True, text=True, check=True).stdout
    public = subprocess.run(["wg", "pubkey"], input=private, capture_output=True, text=True, check=True).stdout.strip()
    (tmp_path / "key").write_text(private)
    # Let in as the web API double lets in a key the client registered.
    subprocess.run([LAB, "wg", lab["LAB_NAME"], "set", lab["LAB_WG_INTERFACE"], "peer", public, "allowed-ips",
                    "10.64.250.1/32"], check=True, capture_output=True, timeout=30)
    # wireguard-go's control sockets are shared by all namespaces: a name of the test's own.
    link = f"wgk{os.getpid() % 100000}"
    process = subprocess.Popen([*in_client, "wireguard-go", "-f", link], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        control = Path(f"/var/run/wireguard/{link}.sock")
        assert holds_within(lambda: control.exists() or process.poll() is not None) and control.exists(), \
            "wireguard-go did not start"
        subprocess.run([*in_client, "wg", "set", link, "private-key", tmp_path / "key"], check=True, timeout=30)
        subprocess.run([*in_client, "ip", "link", "set", link, "up"], check=True, timeout=30)
        silent = []
        for name, address, key in servers:
            for peer in wg_handshakes(lab, link):
                subprocess.run([*in_client, "wg", "set", link, "peer", peer, "remove"], check=True, timeout=30)
            # A keepalive goes at once, and with it the handshake.
            subprocess.run([*in_client, "wg", "set", link, "peer", key, "endpoint", f"{address}:{lab['LAB_WG_PORT']}",
                            "allowed-ips", "10.64.0.1/32", "persistent-keepalive", "1"], check=True, timeout=30)
            # An unanswered handshake is tried again after 5 s: two tries on an idle machine.
            if not holds_within(lambda: wg_handshakes(lab, link).get(key, 0) != 0, timeout=10):
                silent.append((name, address, key))
        assert silent == []
    finally:
        process.terminate()
        process.wait(timeout=30)
        subprocess.run([LAB, "wg", lab["LAB_NAME"], "set", lab["LAB_WG_INTERFACE"], "peer", public, "remove"],
                       capture_output=True, timeout=30)
