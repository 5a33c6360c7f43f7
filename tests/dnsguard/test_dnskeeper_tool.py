"""The dnskeeper tool as the service runs it: puts the VPN's DNS servers into the resolver file of
the system root, saves what it replaced in VAXO-DNS.ini and puts it back byte for byte; refuses
values outside its allow list, never follows a link, never touches the machine's own file."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from dnsguard_testing import DNSKEEPER, file_identity, write_resolver
from vaxo_netns import Namespace

GUID = "{0A1B2C3D-4E5F-5A6B-8C7D-8E9FA0B1C2D3}"
PATH = '\\\\HOST\\root\\cimv2:Win32_NetworkAdapter.DeviceID="3"'
RECORD = f"ID={GUID};NAME={PATH};IPV4=192.0.2.53;IPV6="
HOST_RESOLVER = Path("/etc/resolv.conf")


@pytest.fixture
def root():
    folder = Path(tempfile.mkdtemp(prefix="vaxo-dnskeeper-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def dnskeeper(root, *args, prefix=()):
    env = dict(os.environ, VAXO_SYSTEM_ROOT=str(root))
    return subprocess.run([*prefix, str(DNSKEEPER), *args], env=env, capture_output=True, text=True, timeout=30)


def saved(root):
    return root / "var/lib/dnskeeper/VAXO-DNS.ini"


ORIGINALS = {
    "comments, search and options": b"# written by hand\nsearch lab.example corp.example\nnameserver 192.0.2.53\n"
                                    b"nameserver fd00:53::53\noptions edns0 timeout:2\n",
    "no line end at the end": b"search lab.example\nnameserver 192.0.2.53",
    "CR LF and odd bytes": b"# caf\xc3\xa9\r\nnameserver 192.0.2.53\r\n\x00\xff\n",
    "no servers": b"options rotate\n",
    "empty": b"",
}


@pytest.mark.parametrize("name", ORIGINALS)
@pytest.mark.parametrize("restore", [["setdns", RECORD + "$reset:"], ["restoredns", "file"]])
def test_applied_then_restored_byte_for_byte(root, name, restore):
    original = ORIGINALS[name]
    resolver = write_resolver(root, original)
    inode = resolver.stat().st_ino

    applied = dnskeeper(root, "setdns", "10.8.0.1,fd00:0000:0000:0000:0000:0000:0000:0001$save:" + RECORD)
    assert applied.returncode == 0, applied.stderr
    text = resolver.read_bytes()
    servers = [line for line in text.split(b"\n") if line.startswith(b"nameserver")]
    assert servers == [b"nameserver 10.8.0.1", b"nameserver fd00:0000:0000:0000:0000:0000:0000:0001"]
    # Everything but the name servers stays.
    for line in original.split(b"\n"):
        if line and not line.startswith(b"nameserver"):
            assert line in text.split(b"\n")
    assert saved(root).exists()
    assert resolver.stat().st_ino == inode

    # Overwritten meanwhile and set again: the saved settings stay the user's own.
    resolver.write_bytes(b"nameserver 198.18.0.99\n")
    again = dnskeeper(root, "setdns", "10.8.0.1$save:" + RECORD)
    assert again.returncode == 0, again.stderr
    assert resolver.read_bytes().count(b"nameserver") == 1

    restored = dnskeeper(root, *restore)
    assert restored.returncode == 0, restored.stderr
    assert resolver.read_bytes() == original
    assert resolver.stat().st_ino == inode
    assert not saved(root).exists()


def test_saved_file_names_the_adapters_as_the_guard_sent_them(root):
    write_resolver(root, ORIGINALS["comments, search and options"])
    second = f"ID={GUID.replace('0A', 'FF')};NAME=p;IPV4=;IPV6=fd00:53::53"
    assert dnskeeper(root, "setdns", f"10.8.0.1$save:{RECORD}#{second}").returncode == 0
    text = saved(root).read_text()
    assert f"[adapter1]\nID={GUID}\nNAME={PATH}\nIPV4=192.0.2.53\nIPV6=\n" in text
    assert f"[adapter2]\nID={GUID.replace('0A', 'FF')}\nNAME=p\nIPV4=\nIPV6=fd00:53::53\n" in text
    assert oct(saved(root).stat().st_mode & 0o777) == "0o644"


def test_restore_without_saved_file_applies_the_settings_text(root):
    resolver = write_resolver(root, b"search a\nnameserver 198.18.0.99\n")
    result = dnskeeper(root, "setdns", f"{RECORD}#ID={GUID};NAME=x;IPV4=192.0.2.54;IPV6=fd00::53$reset:")
    assert result.returncode == 0, result.stderr
    assert resolver.read_bytes() == b"search a\nnameserver 192.0.2.53\nnameserver 192.0.2.54\nnameserver fd00::53\n"
    # Settings equal to the file's: nothing is written.
    before = file_identity(resolver)
    assert dnskeeper(root, "setdns", f"ID={GUID};NAME=x;IPV4=192.0.2.53,192.0.2.54;IPV6=fd00::53$reset:").returncode == 0
    assert file_identity(resolver) == before
    # Nothing saved and nothing given: nothing to do.
    assert dnskeeper(root, "restoredns", "file").returncode == 1
    assert dnskeeper(root, "setdns", "$reset:").returncode == 0
    assert file_identity(resolver) == before


@pytest.mark.parametrize("args", [
    [],
    ["setdns"],
    ["restoredns", "other"],
    ["setdns", "10.8.0.1$save:", "extra"],
    ["nosuch", "x"],
    ["setdns", "default"],
    ["setdns", "$save:" + RECORD],
    ["setdns", "10.8.0.1\nnameserver 6.6.6.6$save:"],
    ["setdns", "10.8.0.1$save:" + RECORD.replace("IPV4=192.0.2.53", "IPV4=192.0.2.53\noptions debug")],
    ["setdns", "10.8.0.01$save:"],
    ["setdns", "fe80::1%eth0$save:"],
    ["setdns", "10.8.0.1 search evil.example$save:"],
    ["setdns", "10.8.0.1$save:" + RECORD.replace(GUID, "{../../etc/passwd}")],
    ["setdns", "10.8.0.1$save:" + RECORD.replace("NAME=", "NAME=a;b")],
    ["setdns", ",".join(["10.8.0.1"] * 17) + "$save:"],
])
def test_values_outside_the_allow_list_are_refused(root, args):
    resolver = write_resolver(root, ORIGINALS["comments, search and options"])
    before = file_identity(resolver)
    result = dnskeeper(root, *args)
    assert result.returncode == 2, result.stderr
    assert "\n" not in result.stderr.rstrip("\n")  # one line, nothing of the value forged into more
    assert file_identity(resolver) == before
    assert not saved(root).exists()


def decoy(root):
    target = root / "decoy"
    target.write_bytes(b"nameserver 192.0.2.1\n")
    return target


@pytest.mark.parametrize("layout", ["file link", "folder link", "machine file link", "folder", "fifo"])
def test_resolver_that_is_not_a_plain_file_is_refused(root, layout):
    etc = root / "etc"
    if layout == "file link":
        etc.mkdir()
        (etc / "resolv.conf").symlink_to(decoy(root))
    elif layout == "folder link":
        other = root / "other"
        other.mkdir()
        (other / "resolv.conf").write_bytes(b"nameserver 192.0.2.1\n")
        etc.symlink_to(other)
    elif layout == "machine file link":
        etc.mkdir()
        (etc / "resolv.conf").symlink_to(HOST_RESOLVER)
    elif layout == "folder":
        (etc / "resolv.conf").mkdir(parents=True)
    else:
        etc.mkdir()
        os.mkfifo(etc / "resolv.conf")
    targets = [p for p in (root / "decoy", root / "other/resolv.conf") if p.exists()]
    before = [file_identity(p) for p in targets]
    result = dnskeeper(root, "setdns", "10.8.0.1$save:" + RECORD)
    assert result.returncode == 1
    assert "resolv.conf" in result.stderr
    assert [file_identity(p) for p in targets] == before
    # Nothing was changed, so nothing is saved to be put back later.
    assert not saved(root).exists()


def test_damaged_saved_file_stops_both_directions(root):
    resolver = write_resolver(root, b"nameserver 10.8.0.1\n")
    saved(root).parent.mkdir(parents=True)
    saved(root).write_text("[resolver]\ncontent=***\n")
    before = file_identity(resolver)
    for args in (["restoredns", "file"], ["setdns", "10.8.0.2$save:"], ["setdns", RECORD + "$reset:"]):
        result = dnskeeper(root, *args)
        assert result.returncode == 1, (args, result.stderr)
        assert "damaged" in result.stderr
    assert file_identity(resolver) == before
    assert saved(root).exists()


def test_saved_file_in_a_folder_others_may_write_is_not_trusted(root):
    write_resolver(root, b"nameserver 192.0.2.53\n")
    folder = root / "var/lib/dnskeeper"
    folder.mkdir(parents=True)
    folder.chmod(0o777)
    result = dnskeeper(root, "setdns", "10.8.0.1$save:")
    assert result.returncode == 1
    assert (root / "etc/resolv.conf").read_bytes() == b"nameserver 192.0.2.53\n"


# Answers one A query (192.0.2.7) and prints the name it was asked for.
DNS_PEER = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
print("ready", flush=True)
while True:
    data, peer = s.recvfrom(512)
    at, labels = 12, []
    while data[at]:
        labels.append(data[at + 1:at + 1 + data[at]].decode()); at += data[at] + 1
    qtype = data[at + 1:at + 3]
    print(".".join(labels), flush=True)
    answer = b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04" + bytes([192, 0, 2, 7]) if qtype == b"\x00\x01" else b""
    header = data[:2] + b"\x81\x80" + data[4:6] + (b"\x00\x01" if answer else b"\x00\x00") + b"\x00\x00\x00\x00"
    s.sendto(header + data[12:at + 5] + answer, peer)
"""


def test_bind_mounted_file_is_rewritten_in_place_and_the_c_library_uses_it(root):
    """As inside `ip netns exec`: the namespace's own file is bind-mounted over the resolver file.
    A file renamed over it could not replace a mount point; the tool writes in place, and the C
    library's resolver then asks exactly the server the tool wrote."""
    write_resolver(root, b"placeholder\n")
    namespace_file = root / "netns-resolv.conf"
    original = b"search lab.example\nnameserver 127.0.0.9\noptions timeout:1 attempts:1\n"
    namespace_file.write_bytes(original)
    with Namespace("dnsk") as ns:
        peer = subprocess.Popen(ns.exec_args("/usr/bin/python3", "-c", DNS_PEER, "127.0.0.2"), stdout=subprocess.PIPE,
                                text=True)
        try:
            assert peer.stdout.readline().strip() == "ready"
            script = (f'mount --bind "{namespace_file}" "{root}/etc/resolv.conf" && '
                      f'mount --bind "{namespace_file}" /etc/resolv.conf && '
                      f'"{DNSKEEPER}" setdns "127.0.0.2\\$save:" && '
                      f'/usr/bin/python3 -c "import socket; print(socket.gethostbyname(\'probe.vaxo.test\'))" && '
                      f'"{DNSKEEPER}" restoredns file')
            result = subprocess.run(ns.exec_args("unshare", "-m", "--propagation", "private", "sh", "-c", script),
                                    env=dict(os.environ, VAXO_SYSTEM_ROOT=str(root)), capture_output=True, text=True,
                                    timeout=30)
            assert result.returncode == 0, result.stderr
            assert "192.0.2.7" in result.stdout
        finally:
            peer.kill()
            out, _ = peer.communicate(timeout=10)
    assert out.split() == ["probe.vaxo.test"]
    assert namespace_file.read_bytes() == original
    assert (root / "etc/resolv.conf").read_bytes() == b"placeholder\n"
