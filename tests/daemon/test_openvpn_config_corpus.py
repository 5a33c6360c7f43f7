"""The OpenVPN configuration check of `startvaxo openvpn` against a corpus of files, and the corpus
against Debian's OpenVPN 2.6 itself. Each refused shape is one that OpenVPN reads differently from
a plain reading, or one that is no client of the service at all: the test shows that OpenVPN,
started as the service starts it, would load a user's code from it, send a file's lines to a
proxy, or serve anyone on a port of all addresses without encryption. Each accepted file, the client's own
configurations above all, is started by the service and read by OpenVPN up to its management
link, with nothing loaded. Everything runs in a network namespace of the test's own."""

import base64
import os
import signal
import subprocess
from pathlib import Path

import pytest

from conftest import make_test_ca
from recording_stand_ins import Recorder, serving_daemon
from vaxo_netns import Namespace
from vaxo_testing import BIN_DIR, TEST_BIN_DIR, LineReader, Workspace, connect_probe, message_of

PLUGIN = TEST_BIN_DIR / "openvpn-marker-plugin.so"
BOM = b"\xef\xbb\xbf"
REFUSED_LOG = "Startvaxo: File check failed, skipping: "
PROXY_SECRET = b"proxyuser\nproxysecret\n"

# Plays the GUI's end of the management link. "hold": answers nothing, so OpenVPN stays at its
# password prompt, after the configuration was read and any plugin loaded. "release": gives the
# password, releases the hold and answers the user name and password request, so OpenVPN goes on
# to connect. "open": gives the password and releases the hold, and asks nothing more.
MANAGEMENT_PEER = r'''
import socket, sys
release = sys.argv[1] in ("release", "open")
server = socket.socket(socket.AF_INET6)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("::1", 7505))
server.listen(4)
# Bounds a run whose OpenVPN never comes: the test then reads the end of the output.
server.settimeout(30)
print("listening", flush=True)
client, _ = server.accept()
client.settimeout(20)
received = b""
def wait_for(text):
    global received
    while text not in received:
        data = client.recv(4096)
        if not data:
            return False
        received += data
    return True
if wait_for(b"ENTER PASSWORD:"):
    print("asked for the password", flush=True)
    if release:
        client.sendall(b"management-secret\n")
        wait_for(b">HOLD:")
        client.sendall(b"hold release\n")
        if sys.argv[1] == "open":
            print("released", flush=True)
        elif wait_for(b">PASSWORD:Need 'Auth'"):
            client.sendall(b'username "Auth" user\npassword "Auth" pass\n')
            print("credentials sent", flush=True)
sys.stdin.readline()
client.close()
print("closed", flush=True)
'''

# An HTTP proxy that asks for Basic credentials and prints the ones it is then given.
PROXY = r'''
import socket
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 8080))
server.listen(4)
server.settimeout(30)
print("listening", flush=True)
while True:
    client, _ = server.accept()
    client.settimeout(10)
    request = b""
    while b"\r\n\r\n" not in request:
        data = client.recv(4096)
        if not data:
            break
        request += data
    for line in request.split(b"\r\n"):
        if line.lower().startswith(b"proxy-authorization:"):
            print(line.decode(), flush=True)
            raise SystemExit
    client.sendall(b"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n")
    client.close()
'''


class Helper:
    """A Python helper in the namespace that reports on its standard output, line by line."""

    def __init__(self, namespace, script, *args):
        self.process = subprocess.Popen(namespace.exec_args("/usr/bin/python3", "-c", script, *args),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.line() == "listening"

    def line(self):
        return self.process.stdout.readline().strip()

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("close\n")
                self.process.stdin.flush()
            except BrokenPipeError:
                pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture(scope="module")
def material(tmp_path_factory):
    """The client's real OpenVPN configurations, made by its provider with a fresh CA and key."""
    folder = tmp_path_factory.mktemp("material")
    make_test_ca(folder)
    subprocess.run(["/usr/sbin/openvpn", "--genkey", "secret", str(folder / "ta.key")], check=True,
                   capture_output=True, timeout=30)
    out = folder / "out"
    for name in ("out", "root", "home"):
        (folder / name).mkdir()
    env = dict(os.environ, VAXO_SYSTEM_ROOT=str(folder / "root"), HOME=str(folder / "home"),
               XDG_CONFIG_HOME=str(folder / "home/.config"), XDG_DATA_HOME=str(folder / "home/.local/share"))
    made = subprocess.run([str(TEST_BIN_DIR / "openvpn-provider-configs"), "--ca", str(folder / "ca.crt"),
                           "--static-key", str(folder / "ta.key"), "--special", "192.0.2.7", "--out", str(out)],
                          env=env, check=True, capture_output=True, text=True, timeout=60)
    names = made.stdout.split()
    assert len(names) == 10
    return {name: (out / f"{name}.ovpn").read_bytes() for name in names}


def refused_corpus(provider, folder):
    """(name, file bytes, the reason the service gives, what OpenVPN does with it)."""
    udp = provider["udp-default-cipher"]
    tcp = provider["tcp-443"]
    load = b"plugin " + bytes(PLUGIN) + b"\n"
    secret = folder / "proxy-secret"
    secret.write_bytes(PROXY_SECRET)
    return [
        # OpenVPN skips a byte-order mark before the first directive.
        ("byte-order mark before a plugin", BOM + load + udp,
         "line 1 holds the directive 'plugin', which is not allowed", "loads"),
        # A NUL hides the length of the line; the bytes after the 256th are read as a line.
        ("NUL in a comment padded past 256 bytes", udp + b"#\0" + b"x" * 254 + load,
         "is longer than 255 bytes", "loads"),
        # The rest of a long block line closes the block; what follows is a directive again.
        ("long line in an inline block", udp + b"<ca>\n" + b"A" * 255 + b"</ca>\n" + load,
         "is longer than 255 bytes", "loads"),
        # OpenVPN ends a quoted word at its closing quote.
        ("quoted name glued to its argument", udp + b'"plugin"' + bytes(PLUGIN) + b"\n",
         "holds the directive (unreadable name), which is not allowed", "loads"),
        # OpenVPN reads the file with root's rights and sends its lines to the proxy.
        ("proxy credentials from a file",
         tcp + b"http-proxy-user-pass " + bytes(secret) + b"\nhttp-proxy 127.0.0.1 8080 auto\n",
         "holds the directive 'http-proxy-user-pass', which is not allowed", "sends the file"),
        # Every line is allowed, but nothing makes it a client of the service: OpenVPN serves
        # anyone who sends to its port, in clear text.
        ("a device alone", b"dev tun\n",
         "lacks 'client', 'auth-user-pass', the block <ca>, the block <tls-auth> or <tls-crypt>", "listens"),
    ]


def accepted_corpus(provider):
    udp = provider["udp-default-cipher"]
    load = b"plugin " + bytes(PLUGIN)
    comment = b"#" + b"x" * (253 - len(load)) + load + b"\n"
    assert len(comment) == 255
    return [(f"client's {name}", text) for name, text in provider.items()] + [
        ("byte-order mark before the first directive", BOM + udp),
        ("carriage return and line feed ends", udp.replace(b"\n", b"\r\n")),
        # A line of 255 bytes with its line feed is read whole.
        ("comment of 255 bytes ending in a plugin line", udp + comment),
        ("comment in UTF-8", "; Verbindung über UDP\n".encode() + udp),
    ]


@pytest.fixture
def marker(tmp_path, monkeypatch):
    """The file the plugin creates when loaded; the service and its OpenVPN inherit its name."""
    path = tmp_path / "plugin-loaded"
    monkeypatch.setenv("VAXO_PLUGIN_MARKER", str(path))
    return path


@pytest.fixture
def namespace():
    with Namespace("cfgcorpus") as ns:
        try:
            yield ns
        finally:
            pids = subprocess.run(["ip", "netns", "pids", ns.name], capture_output=True, text=True).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass


@pytest.fixture
def workspace(marker):
    ws = Workspace(programs=("vaxo-daemon", "taskkill"))
    for arch in ("x64", "x86"):
        ws.add_program(BIN_DIR / "openvpn" / arch / "bin" / "openvpn", f"openvpn/{arch}/bin/openvpn")
    yield ws
    ws.cleanup()


@pytest.fixture
def daemon(workspace, namespace):
    recorder = Recorder(workspace)
    recorder.add("shutwall")
    with serving_daemon(workspace, recorder, prefix=namespace.exec_args()) as d:
        yield d


def config_folder(workspace):
    return workspace.root / "var/lib/VAXO/config"


def user_file(workspace, name, data):
    path = config_folder(workspace) / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    path.chmod(0o600)
    return path


def file_name(case):
    return case.replace(" ", "-").replace("'", "") + ".ovpn"


def openvpn_as_the_service_starts_it(workspace, namespace, config, password):
    """The launcher the service runs, with the service's arguments; output on a pipe."""
    return subprocess.Popen(namespace.exec_args(workspace.program / "openvpn/x64/bin/openvpn", "--config", config,
                                                "--management", "::1", "7505", password,
                                                "--management-query-passwords", "--management-client",
                                                "--management-hold"),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def verdict(daemon, start):
    """The service's answer to the request sent after log line `start`: its refusal or its start."""
    def decided(line):
        message = message_of(line) or ""
        return message.startswith(REFUSED_LOG) or message.startswith("Startvaxo: Start command with args")
    index = daemon.output.wait_for(decided, start=start)
    return message_of(daemon.output.snapshot()[index])


def test_the_service_refuses_each_shape_openvpn_reads_differently(workspace, daemon, material, marker, tmp_path):
    password = user_file(workspace, "management.pw", b"management-secret\n")
    log = workspace.top / "openvpn.log"
    wrong = []
    with connect_probe(workspace, daemon) as probe:
        for number, (case, text, reason, _) in enumerate(refused_corpus(material, tmp_path), start=1):
            config = user_file(workspace, file_name(case), text)
            start = len(daemon.output.snapshot())
            probe.send(f"{number},startvaxo openvpn \"{config}\" \"{password}\" \"{log}\"")
            message = verdict(daemon, start)
            # The reason names no byte of the file beyond plain names.
            if not message.startswith(REFUSED_LOG) or reason not in message or not message.isprintable():
                wrong.append(f"{case}: {message!r}")
            if not message.startswith(REFUSED_LOG):
                probe.output.wait_for(lambda line: line.startswith(f"< {number},openvpn::FINISHED::"))
        # Every refusal is logged before the next request is read; none was answered.
        probe.send("99,killvaxo openvpn")
        probe.wait_reply("99,killvaxo::FINISHED::status::0")
    assert wrong == []
    assert [reply for reply in probe.replies() if "openvpn::" in reply] == []
    assert not marker.exists()
    assert not log.exists()


def test_openvpn_would_run_a_users_code_from_each_refused_shape(workspace, namespace, material, marker, tmp_path):
    password = user_file(workspace, "management.pw", b"management-secret\n")
    for case, text, _, effect in refused_corpus(material, tmp_path):
        config = user_file(workspace, file_name(case), text)
        marker.unlink(missing_ok=True)
        if effect == "loads":
            # The plugin has no entry points: OpenVPN ends right after loading it.
            openvpn = openvpn_as_the_service_starts_it(workspace, namespace, config, password)
            output, _ = openvpn.communicate(timeout=30)
            assert marker.exists(), f"{case}: OpenVPN did not load the plugin:\n{output}"
            assert "PLUGIN" in output, f"{case}:\n{output}"
        elif effect == "listens":
            peer = Helper(namespace, MANAGEMENT_PEER, "open")
            openvpn = subprocess.Popen(namespace.exec_args(workspace.program / "openvpn/x64/bin/openvpn", "--config",
                                                           config, "--management", "::1", "7505", password,
                                                           "--management-query-passwords", "--management-client",
                                                           "--management-hold"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            output = LineReader(openvpn.stdout)
            try:
                assert peer.line() == "asked for the password", case
                assert peer.line() == "released", case
                output.wait_for(lambda line: line.endswith("UDPv4 link local (bound): [AF_INET][undef]:1194"), 30)
                assert any("All encryption and authentication features disabled" in line
                           for line in output.snapshot()), case
                udp = subprocess.run(namespace.exec_args("cat", "/proc/net/udp"), capture_output=True, text=True,
                                     timeout=10).stdout
                # 0.0.0.0:1194, owned by root.
                assert any(f.split()[1] == "00000000:04AA" and f.split()[7] == "0" for f in udp.splitlines()[1:]), udp
            finally:
                openvpn.kill()
                openvpn.wait(timeout=10)
                peer.close()
        else:
            proxy = Helper(namespace, PROXY)
            peer = Helper(namespace, MANAGEMENT_PEER, "release")
            openvpn = openvpn_as_the_service_starts_it(workspace, namespace, config, password)
            try:
                assert peer.line() == "asked for the password", case
                assert peer.line() == "credentials sent", case
                user, secret = PROXY_SECRET.split(b"\n")[:2]
                expected = "Proxy-Authorization: Basic " + base64.b64encode(user + b":" + secret).decode()
                assert proxy.line() == expected, case
            finally:
                openvpn.kill()
                openvpn.communicate(timeout=10)
                peer.close()
                proxy.close()


def test_the_service_starts_openvpn_on_each_accepted_file_and_nothing_runs(workspace, namespace, daemon, material,
                                                                          marker):
    password = user_file(workspace, "management.pw", b"management-secret\n")
    log = workspace.top / "openvpn.log"
    with connect_probe(workspace, daemon) as probe:
        for number, (case, text) in enumerate(accepted_corpus(material), start=1):
            config = user_file(workspace, file_name(case), text)
            peer = Helper(namespace, MANAGEMENT_PEER, "hold")
            try:
                start = len(daemon.output.snapshot())
                probe.send(f"{number},startvaxo openvpn \"{config}\" \"{password}\" \"{log}\"")
                message = verdict(daemon, start)
                assert not message.startswith(REFUSED_LOG), f"{case}: {message}"
                probe.wait_reply(f"{number},openvpn::STARTED::status::0")
                # OpenVPN has read the whole file and loaded any plugin by the time it asks.
                assert peer.line() == "asked for the password", case
            finally:
                peer.close()
            probe.wait_reply(f"{number},openvpn::FINISHED::status::0")
            assert not marker.exists(), case
    assert "Options error" not in log.read_text()
