"""Whatever a client sends or names, the service's log stays one record per line: requests, the
paths and arguments the commands log, and the program file of a rejected client are written
with their control characters and broken UTF-8 shown as escapes."""

import re

import pytest

from vaxo_testing import Probe, message_of

RECORD = re.compile(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}\]\[(info|error)\]:  .*$")
# A line feed followed by what looks like a record of the service's own.
FORGED = b"\n[2020-01-01 00:00:00.000000][error]:  Forged: record"
SHOWN = r"\n[2020-01-01 00:00:00.000000][error]:  Forged: record"


def send_bytes(probe, data):
    """One message carrying these bytes, each as its own unit."""
    probe.command("hex " + "".join(f"{b:02x}00" for b in data) + "0000")


def arrival(shown):
    """The records of a request's way in: the pipe's message, the session's request and the
    command thread's command, each with the request's text."""
    return [f"SessionIPC[1]: Process message: '{shown}'", f"SessionIPC[1]: New request: '{shown}'",
            f"CommandThread: New command: '{shown}'"]


def cases(workspace):
    program = workspace.program
    return [
        # (request bytes, the messages it must produce, in this order)
        (b"1,foo" + FORGED, [*arrival("1,foo" + SHOWN), "CommandThread: Wrong command, skipping"]),
        (b"2,setdns a\rb\x1b[2J\x7f\tc",
         [*arrival(r"2,setdns a\rb\x1b[2J\x7f\tc"),
          f"Setdns: Run exe '{program}/dnskeeper' with arg 1: 'setdns', arg 2: 'a\\rb\\x1b[2J\\x7f'",
          f"Setdns: Start command with args: '{program}/dnskeeper','setdns','a\\rb\\x1b[2J\\x7f'"]),
        # A backslash the client wrote is doubled, so it never reads as an escape; valid UTF-8
        # stays readable, a broken sequence does not.
        (b"3,firewall all enable shutwall 192.0.2.7\\n\xe4 \xc3\xa4\x85 -1",
         [*arrival(r"3,firewall all enable shutwall 192.0.2.7\\n\xe4 ä\x85 -1"),
          f"Firewall: Start command with args: '{program}/shutwall','all','enable','shutwall',"
          r"'192.0.2.7\\n\xe4','ä\x85','-1'"]),
        (b'4,startvaxo openvpn "/nowhere/a\\b' + FORGED + b'.ovpn" /p /l',
         [*arrival('4,startvaxo openvpn "/nowhere/a\\\\b' + SHOWN + '.ovpn" /p /l'),
          re.compile(r"^Startvaxo: File check failed, skipping: .*'/nowhere/a\\\\b"
                     + re.escape(SHOWN) + r"\.ovpn'")]),
    ]


def matches(expected, message):
    return expected.search(message) if isinstance(expected, re.Pattern) else message == expected


def assert_one_record_per_line(workspace, daemon):
    """Every line on the console and in the log file is a record of the service, none forged."""
    for line in daemon.output.snapshot():
        assert line == "" or RECORD.match(line), line
    for path in workspace.log_dir.glob("*.vaxo-daemon.log"):
        text = path.read_bytes().decode("utf-8")  # broken UTF-8 never reaches the file
        for line in text.splitlines():
            assert RECORD.match(line), line
            assert not message_of(line).startswith("Forged"), line


def test_a_request_is_one_record_whatever_it_holds(workspace, recorder, daemon, probe):
    for request, expected in cases(workspace):
        start = len(daemon.output.snapshot())
        send_bytes(probe, request)
        index = daemon.wait_message(expected[-1], start=start)
        got = [message_of(line) for line in daemon.output.snapshot()[start:index + 1]]
        position = 0
        for wanted in expected:
            while position < len(got) and not matches(wanted, got[position]):
                position += 1
            assert position < len(got), (wanted, got)
    daemon.stop()
    assert_one_record_per_line(workspace, daemon)


def cut(text, size):
    return f"{text}... ({size} bytes)"


def test_a_request_is_cut_to_a_bounded_length_in_each_of_its_records(workspace, recorder, daemon, probe):
    long_list = "10.9.0.1," * 500
    request = f"5,setdns {long_list}"[:4095]
    cases = [
        # (request bytes, its text as each record shows it, the messages that follow them)
        (request.encode(), cut(request[:1024], 4095),
         [f"Setdns: Run exe '{workspace.program}/dnskeeper' with arg 1: 'setdns', arg 2: "
          f"'{cut(request[len('5,setdns '):][:1024], len(request) - len('5,setdns '))}'"]),
        # Control characters read four times as long: the cut is made before escaping.
        (b"6," + b"\x01" * 4093, cut("6," + r"\x01" * 1022, 4095), ["CommandThread: Wrong command, skipping"]),
        # A character that would not fit whole is left out whole.
        ((b"7," + b"a" * 1021 + "ä".encode() + b"b" * 100), cut("7," + "a" * 1021, 1125),
         ["CommandThread: Wrong command, skipping"]),
        # A line with no number is cut the same.
        (b"z" * 3000, cut("z" * 1024, 3000), ["Commands: Cannot parse request", "CommandThread: Wrong command, skipping"]),
    ]
    for data, shown, following in cases:
        start = len(daemon.output.snapshot())
        send_bytes(probe, data)
        at = start
        for message in arrival(shown) + following:
            at = daemon.wait_message(message, start=at)
    daemon.stop()
    # Each of the three records shows the cut text, and no record grows with what a client sends.
    text = "\n".join(daemon.messages())
    assert text.count(request[:1024]) == 3
    assert text.count("z" * 1024) == 3
    assert max(len(m) for m in daemon.messages()) < 4 * 1024 + 200
    assert_one_record_per_line(workspace, daemon)


def test_a_rejected_client_is_named_with_its_program_file_escaped(workspace, daemon, tmp_path):
    stranger = tmp_path / ("probe\\" + FORGED.decode() + "\x1b[0m")
    stranger.write_bytes((workspace.program / "pipe-probe").read_bytes())
    stranger.chmod(0o755)
    with Probe(workspace, program=stranger) as probe:
        probe.wait_line("closed")
    daemon.wait_message(re.compile(r"^Client rejected: '" + re.escape(f"{tmp_path}/probe\\\\{SHOWN}\\x1b[0m")
                                   + r"' pid \d+ is not a program of this installation$"))
    daemon.stop()
    assert_one_record_per_line(workspace, daemon)
