"""One client cannot starve the others: the request queue holds a bounded number of requests,
a flood beyond it is refused (the first refusal logged, the rest counted in a summary line), and
a real request sent after the flood waits behind no more than the queue holds."""

import re

import pytest

from vaxo_testing import connect_probe

LIMIT = 256
FLOOD = 3000
FULL = f"CommandThread: Request queue is full ({LIMIT} requests), refusing requests"
MORE = re.compile(r"^CommandThread: Request queue refused (\d+) more requests$")
NEW_REQUEST = "SessionIPC[1]: New request: '"
NEW_COMMAND = "CommandThread: New command: '"
GONE = re.compile(r"^CommandThread: Client pid \d+ is gone: dropped (\d+) queued requests and 0 replies$")


def refused_so_far(messages):
    return messages.count(FULL) + sum(int(m.group(1)) for m in (MORE.match(x) for x in messages) if m)


def accepted_so_far(messages):
    return sum(1 for m in messages if m.startswith(NEW_REQUEST))


def taken_so_far(messages):
    return sum(1 for m in messages if m.startswith(NEW_COMMAND))


def dropped_so_far(messages):
    return sum(int(m.group(1)) for m in (GONE.match(x) for x in messages) if m)


def wait_until(daemon, condition, timeout=60.0):
    """Waits, line by line, until `condition` holds for the service's messages."""
    while True:
        seen = len(daemon.output.snapshot())
        if condition(daemon.messages()):
            return
        daemon.output.wait_for(lambda _: True, timeout, start=seen)


@pytest.mark.parametrize("real_client", ["second", "same"])
def test_a_flood_is_refused_beyond_the_limit_and_a_real_request_still_gets_through(workspace, recorder,
                                                                                   daemon, real_client):
    start = len(daemon.messages())
    flooder = connect_probe(workspace, daemon)
    # Unknown keywords: nothing runs and nothing is answered, so only the queue is at stake.
    for i in range(FLOOD):
        flooder.send(f"{i + 1},flood {i}")
    if real_client == "second":
        # The flooder leaves, its process ends: what it queued and was not run yet is dropped.
        flooder.close()
        client = connect_probe(workspace, daemon)
    else:
        client = flooder

    # Once every flood request has been queued or counted as refused, the real request is sent
    # as soon as the queue has room again (a request that finds it full is refused like any).
    def settled(m):
        accepted = accepted_so_far(m[start:])
        return (accepted + refused_so_far(m[start:]) == FLOOD
                and accepted - taken_so_far(m[start:]) - dropped_so_far(m[start:]) < LIMIT)
    wait_until(daemon, settled)
    with client:
        client.send("9999,setup init")
        client.wait_reply("9999,setup::FINISHED::status::0", timeout=60)
    flooder.close()

    messages = daemon.messages()[start:]
    flood_requests = [m for m in messages if re.match(r"^SessionIPC\[1\]: New request: '\d+,flood \d+'$", m)]
    flood_commands = [m for m in messages if re.match(r"^CommandThread: New command: '\d+,flood \d+'$", m)]
    refused = refused_so_far(messages)

    # Every flood request was either queued (and then executed, or dropped with its gone client)
    # or refused and counted.
    dropped = dropped_so_far(messages)
    assert refused > 0
    assert len(flood_requests) + refused == FLOOD
    assert len(flood_commands) + dropped == len(flood_requests)
    assert (dropped > 0) == (real_client == "second")
    # Refusals do not flood the log in the queue's place: one line for the first, the rest counted.
    assert messages.count(FULL) == 1
    assert 1 <= sum(1 for m in messages if MORE.match(m)) < refused
    # A request's text is in the pipe's and the session's records as it comes, and in the
    # command thread's when it is taken; a refused one leaves nothing.
    assert sum(",flood " in m for m in messages) == 2 * len(flood_requests) + len(flood_commands)

    # The queue never held more than the limit: requests logged in minus requests taken out.
    held = 0
    for m in messages:
        held += m.startswith(NEW_REQUEST)
        held -= m.startswith(NEW_COMMAND) + dropped_so_far([m])
        assert held <= LIMIT
    # The real request waited behind fewer than the limit.
    queued = messages.index(NEW_REQUEST + "9999,setup init'")
    taken = messages.index(NEW_COMMAND + "9999,setup init'")
    ahead = [m for m in messages[queued:taken] if m.startswith(NEW_COMMAND)]
    assert len(ahead) < LIMIT
