"""What one request can make the service log is bounded, so that no request can push the service's
history (its start-up records above all) out of the ten rotated files: a tunnel configuration of
junk lines names the first keys it leaves out and counts the rest."""

import os

from vaxo_testing import WG_PRIVATE_KEY, message_of

MAX_CONFIG_BYTES = 1024 * 1024


def messages_since(daemon, start):
    return [m for m in map(message_of, daemon.output.snapshot()[start:]) if m is not None]


def service_log_bytes(workspace):
    return sum(path.stat().st_size for path in workspace.log_dir.glob("*.vaxo-daemon.log"))


def service_log_text(workspace):
    return "".join(path.read_text(errors="replace") for path in sorted(workspace.log_dir.glob("*.vaxo-daemon.log")))


def test_a_configuration_of_junk_lines_adds_a_few_lines_to_the_log(workspace, recorder, daemon, probe):
    head = f"[Interface]\nPrivateKey = {WG_PRIVATE_KEY}\n"
    # The largest file the service reads, each line of it one a tunnel does not use.
    junk = (MAX_CONFIG_BYTES - len(head)) // 2
    source = workspace.root / "var/lib/VAXO/config/junk.conf"
    source.write_text(head + "=\n" * junk)
    source.chmod(0o600)
    assert os.path.getsize(source) <= MAX_CONFIG_BYTES

    before = service_log_bytes(workspace)
    start = len(daemon.output.snapshot())
    probe.send(f"1,startvaxo wireguard {source} unused unused")
    probe.wait_reply("1,openvpn::FINISHED::status::0", timeout=60)

    assert service_log_bytes(workspace) - before < 64 * 1024
    assert "VAXO Daemon started" in service_log_text(workspace)
    left_out = [m for m in messages_since(daemon, start) if "left out" in m]
    assert left_out == ["Startvaxo: Configuration key '(unreadable line)' left out"] * 16 + [
        f"Startvaxo: {junk - 16} more configuration keys left out"]
    (entry,) = recorder.entries("wg-pilot")
    assert entry["files"][entry["argv"][6]] == head
