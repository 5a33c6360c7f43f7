"""A reply belongs to the client process whose request started it: the same program connecting
again after a lost link gets the end of what it started, another process never gets it, and the
replies of a client that has gone (its process ended) are dropped with one counted line, as are
its queued requests once another client comes."""

import os
import re
import signal

from vaxo_testing import connect_probe, wait_until

GONE = re.compile(r"^CommandThread: Client pid (\d+) is gone: dropped (\d+) queued requests and (\d+) replies$")
FIREWALL = "firewall all enable shutwall 192.0.2.7 0.0.0.0 -1"


def hold_setup(workspace, recorder):
    """The setup tool's stand-in holds off until the test writes to a FIFO, so its end (and its
    FINISHED reply) comes when the test says."""
    fifo = workspace.top / "release-setup"
    os.mkfifo(fifo)
    recorder.control("vaxo-controller", wait_fifo=str(fifo))
    return fifo


def release(fifo):
    # Blocks until the one waiting stand-in has the FIFO open.
    with open(fifo, "w") as writer:
        writer.write("go\n")


def firewall_round(probe, number):
    """A request answered at once: its replies leave behind any reply queued before them."""
    probe.send(f"{number},{FIREWALL}")
    probe.wait_reply(f"{number},firewall-all-enable-shutwall::FINISHED::status::0", timeout=60)
    return [f"{number},firewall-all-enable-shutwall::STARTED::status::0",
            f"{number},firewall-all-enable-shutwall::FINISHED::status::0"]


def gone_lines(daemon):
    return [GONE.match(m) for m in daemon.messages() if GONE.match(m)]


def test_the_same_program_connecting_again_gets_the_end_of_what_it_started(workspace, recorder, daemon):
    fifo = hold_setup(workspace, recorder)
    owner = connect_probe(workspace, daemon)
    owner.send("1,setup init")
    owner.wait_reply("1,setup::STARTED::status::0", timeout=60)
    start = len(daemon.output.snapshot())
    owner.command("disconnect")
    owner.wait_line("disconnected", timeout=60)
    daemon.wait_message("Pipe processing exiting.", timeout=60, start=start)

    # Another program of the installation is served while the owner is away, and the owner's
    # program ends meanwhile: its FINISHED reply is not this client's.
    with connect_probe(workspace, daemon, timeout=60) as other:
        start = len(daemon.output.snapshot())
        release(fifo)
        daemon.wait_message("ChildProcess: No running processes", timeout=60, start=start)
        expected = firewall_round(other, 1)
        assert other.replies() == expected
    daemon.wait_message("Pipe processing exiting.", timeout=60, start=start)

    # The owner connects again, from the same process: the end of its request waits for it.
    with owner:
        owner.reconnect(daemon, timeout=60)
        owner.wait_reply("1,setup::FINISHED::status::0", timeout=60)
        assert owner.replies() == ["1,setup::STARTED::status::0", "1,setup::FINISHED::status::0"]
    assert gone_lines(daemon) == []


def test_replies_of_a_client_that_has_gone_reach_nobody_and_are_counted(workspace, recorder, daemon):
    fifo = hold_setup(workspace, recorder)
    with connect_probe(workspace, daemon) as gone:
        gone.send("8,setup init")
        gone.wait_reply("8,setup::STARTED::status::0", timeout=60)
    pid = gone.process.pid  # the probe has ended once the block is left

    # The next client numbers its requests as the gone one did.
    with connect_probe(workspace, daemon, timeout=60) as newcomer:
        start = len(daemon.output.snapshot())
        release(fifo)
        daemon.wait_message(re.compile(rf"^CommandThread: Client pid {pid} is gone: "), timeout=60, start=start)
        expected = firewall_round(newcomer, 8)
        assert newcomer.replies() == expected
    assert "CommandThread: New reply: '8,setup::FINISHED::status::0'" not in daemon.messages()
    assert [(int(m.group(1)), int(m.group(2)), int(m.group(3))) for m in gone_lines(daemon)] == [(pid, 0, 1)]


def test_queued_requests_of_a_client_that_has_gone_are_dropped_and_the_next_is_served_first(workspace, daemon):
    # Unknown keywords: nothing runs and nothing is answered; only the queue is at stake. The
    # flood fills it (256 requests) faster than the tick takes them (one per 10 ms).
    flood = 1000
    start = len(daemon.output.snapshot())
    flooder = connect_probe(workspace, daemon)
    for number in range(1, flood + 1):
        flooder.send(f"{number},flood")
    flooder.close()  # waits for the probe to end: its process is gone from here on
    pid = flooder.process.pid

    with connect_probe(workspace, daemon, timeout=60) as client:
        client.send("1,setup init")
        client.wait_reply("1,setup::FINISHED::status::0", timeout=60)
    messages = daemon.messages()[start:]
    queued = messages.index("SessionIPC[1]: New request: '1,setup init'")
    taken = messages.index("CommandThread: New command: '1,setup init'")
    flood_taken = [i for i, m in enumerate(messages) if re.match(r"^CommandThread: New command: '\d+,flood'$", m)]
    accepted = sum(1 for m in messages if re.match(r"^SessionIPC\[1\]: New request: '\d+,flood'$", m))
    # At most a tick under way when the client came took one more of the gone client's.
    assert len([i for i in flood_taken if queued < i < taken]) <= 1
    gone = [GONE.match(m) for m in messages if GONE.match(m)]
    assert gone and {int(m.group(1)) for m in gone} == {pid}
    dropped = sum(int(m.group(2)) for m in gone)
    assert dropped > 0
    assert len(flood_taken) + dropped == accepted


def test_what_reached_the_service_runs_after_its_sender_ended_until_another_client_comes(workspace, recorder,
                                                                                        daemon):
    """A program that quits while the service is busy relies on its last requests: they give the
    machine's settings back. Only their replies, which nobody can get, are dropped."""
    count = 3
    with connect_probe(workspace, daemon) as quitting:
        os.kill(daemon.process.pid, signal.SIGSTOP)
        try:
            for number in range(1, count + 1):
                quitting.send(f"{number},{FIREWALL}")
            quitting.close()  # the program has ended before the service reads a word of it
        finally:
            os.kill(daemon.process.pid, signal.SIGCONT)
    pid = quitting.process.pid
    entries = recorder.wait_entries(count, "shutwall", timeout=60)
    assert [entry["argv"][:2] for entry in entries] == [["all", "enable"]] * count
    # Its replies go: two for each request, in lines that name it.
    wait_until(lambda: sum(int(m.group(3)) for m in gone_lines(daemon)) == 2 * count, 60)
    assert {int(m.group(1)) for m in gone_lines(daemon)} == {pid}
    assert sum(int(m.group(2)) for m in gone_lines(daemon)) == 0
    assert not any(m.startswith("CommandThread: New reply: ") for m in daemon.messages())
