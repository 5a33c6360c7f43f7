"""Start-up recovery with the DNS tool of the build: what a connection left in the resolver file,
because it ended without its restore, is put back before the first request."""

import subprocess
import time

from vaxo_testing import BIN_DIR, Daemon, bound


def test_dns_left_by_a_connection_is_restored_by_the_tool_at_start(workspace):
    """The tool is found in the program folder; it puts the saved resolver file back byte for byte
    and removes the saved settings."""
    workspace.add_program(BIN_DIR / "dnskeeper")
    resolver = workspace.root / "etc/resolv.conf"
    resolver.parent.mkdir(parents=True)
    original = b"# mine\nsearch lab.example\nnameserver 192.0.2.53\noptions edns0\n"
    resolver.write_bytes(original)
    applied = subprocess.run([str(workspace.program / "dnskeeper"), "setdns", "10.8.0.1$save:"], env=workspace.env,
                             capture_output=True, text=True, timeout=30)
    assert applied.returncode == 0, applied.stderr
    saved = workspace.root / "var/lib/dnskeeper/VAXO-DNS.ini"
    assert saved.exists() and resolver.read_bytes() != original
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        found = daemon.wait_message("Found DNS config")
        daemon.wait_message("DNS service app started", start=found)
        deadline = time.monotonic() + bound(10)
        while saved.exists() and time.monotonic() < deadline:
            time.sleep(0.02)
        assert not saved.exists()
        assert resolver.read_bytes() == original


def test_saved_dns_with_the_tool_missing_is_left_for_a_later_start(workspace):
    resolver = workspace.root / "etc/resolv.conf"
    resolver.parent.mkdir(parents=True)
    resolver.write_bytes(b"nameserver 10.8.0.1\n")
    saved = workspace.root / "var/lib/dnskeeper/VAXO-DNS.ini"
    saved.parent.mkdir(parents=True)
    saved.write_text("[resolver]\ncontent=bmFtZXNlcnZlciAxOTIuMC4yLjUzCg==\n")
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        assert f"Path '{workspace.program}/dnskeeper' does not exist" in daemon.messages()
        assert not any(m.startswith("Shutwall reset") for m in daemon.messages())
    assert saved.exists()
    assert resolver.read_bytes() == b"nameserver 10.8.0.1\n"
