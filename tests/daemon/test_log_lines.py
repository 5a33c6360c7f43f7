"""The service's log lines are fixed texts that support staff and tests read: a request is
written on its way through the service as "Process message", "New request" and "New command",
each with the request's text, and a program's start with every argument it is given; any of
these texts longer than 1024 bytes is cut there, its whole length noted."""

from vaxo_testing import in_order, message_of

LIMIT = 1024


def cut(text):
    return text if len(text.encode()) <= LIMIT else f"{text[:LIMIT]}... ({len(text.encode())} bytes)"


def lines_of(daemon, start, last):
    at = daemon.wait_message(last, timeout=60, start=start)
    return [message_of(line) for line in daemon.output.snapshot()[start:at + 1]]


def path_of_a_request(shown):
    return [f"SessionIPC[1]: Process message: '{shown}'", f"SessionIPC[1]: New request: '{shown}'",
            f"CommandThread: New command: '{shown}'"]


def test_a_request_is_written_with_its_text_at_each_step(workspace, recorder, daemon, probe):
    long_request = "2," + "x" * 3000
    for request, following in [
        ("1,foo", ["CommandThread: Wrong command, skipping"]),
        (long_request, ["CommandThread: Wrong command, skipping"]),
        ("3,setup init", ["CommandThread: Execute command: 'setup'",
                          f"Setup: Start command with args: '{workspace.program}/vaxo-controller','init'"]),
    ]:
        start = len(daemon.output.snapshot())
        probe.send(request)
        expected = path_of_a_request(cut(request)) + following
        messages = lines_of(daemon, start, expected[-1])
        assert in_order(messages, expected), messages
    probe.wait_reply("3,setup::FINISHED::status::0", timeout=60)
    daemon.wait_message("CommandThread: New reply: '3,setup::FINISHED::status::0'", timeout=60)
    # Logged once sent: the client may have read the reply before.
    daemon.wait_message("SessionIPC[1]: Reply '3,setup::FINISHED::status::0' done", timeout=60)
    assert "x" * (LIMIT + 1) not in "\n".join(daemon.messages())


def test_the_start_line_of_a_program_is_cut_as_a_whole(workspace, recorder, daemon, probe):
    """A request of many short words starts the kill-switch tool with each of them: the line
    that names the arguments is cut as one text, not word by word."""
    words = ["7"] * 1500
    request = "4,firewall all enable shutwall " + " ".join(words)
    assert len(request) < 4096
    start = len(daemon.output.snapshot())
    probe.send(request)
    probe.wait_reply("4,firewall-all-enable-shutwall::FINISHED::status::0", timeout=60)
    arguments = [f"{workspace.program}/shutwall", "all", "enable", "shutwall", *words]
    joined = ",".join(f"'{argument}'" for argument in arguments)
    assert len(joined) > LIMIT
    messages = lines_of(daemon, start, f"Firewall: Start command with args: {cut(joined)}")
    assert in_order(messages, path_of_a_request(cut(request)))
    # The program got every argument all the same.
    [entry] = recorder.entries("shutwall")
    assert entry["argv"] == arguments[1:]
    assert max(len(m) for m in daemon.messages()) < LIMIT + 200
