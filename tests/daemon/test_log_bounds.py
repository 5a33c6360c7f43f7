"""What one request can make the service log is bounded, so that no request can push the service's
history (its start-up records above all) out of the ten rotated files: a tunnel configuration of
junk lines names the first keys it leaves out and counts the rest, and a reply that its client
cannot read (it shut its receiving side and kept the link) is tried once, not every tick, until
that client connects again."""

import os
import re

from vaxo_testing import WG_PRIVATE_KEY, message_of

MAX_CONFIG_BYTES = 1024 * 1024
WRITE_FAILED = re.compile(r"^Pipe WriteFile failed, GLE = \d+$")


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


def test_a_reply_its_client_cannot_read_is_tried_once_until_it_connects_again(workspace, recorder, daemon, probe):
    # The setup tool's stand-in ends when the test says, so that both replies wait in turn.
    fifo = workspace.top / "release-setup"
    os.mkfifo(fifo)
    recorder.control("vaxo-controller", wait_fifo=str(fifo))
    probe.command("stop-receiving")
    probe.wait_line("closed")
    start = len(daemon.output.snapshot())
    probe.send("1,setup init")
    daemon.wait_message(WRITE_FAILED, timeout=60, start=start)
    released = len(daemon.output.snapshot())
    with open(fifo, "w") as writer:
        writer.write("go\n")
    # Its end queues the FINISHED reply before the list is found empty.
    daemon.wait_message("ChildProcess: No running processes", timeout=60, start=released)

    # A tick takes one request each, and would try a waiting reply each time.
    ticks = 20
    for number in range(2, ticks + 2):
        probe.send(f"{number},tick")
    daemon.wait_message(f"CommandThread: New command: '{ticks + 1},tick'", timeout=60, start=start)
    messages = messages_since(daemon, start)
    assert len([m for m in messages if WRITE_FAILED.match(m)]) == 1
    assert [m for m in messages if m.startswith("CommandThread: New reply: ")] == [
        "CommandThread: New reply: '1,setup::STARTED::status::0'"]

    # Able to read again, on a link of its own, the client gets both replies.
    probe.reconnect(daemon, timeout=60)
    probe.wait_reply("1,setup::FINISHED::status::0", timeout=60)
    assert probe.replies() == ["1,setup::STARTED::status::0", "1,setup::FINISHED::status::0"]
