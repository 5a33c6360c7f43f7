"""The kill switch's table in the kernel: a removal takes it away in one kernel transaction. The
table is known by its name: a removal lifts whatever table of that name there is, and an enable
replaces it in the same transaction as the new set, whatever that table says it is. What the tool
prints leaves a line at a time."""

import re

import pytest

from shutwall_lab import (ENABLE, INTERNET, INTERNET6, NFT, ROWS, SERVER_LAN, Lab, generations_by, outbound,
                          run_watched)

TABLE = "vaxo_shutwall"

# What the removal prints, as when the set was there.
REMOVAL_STDOUT = [f"Filter: Deleting '{name}'" for name in ROWS]
REMOVAL_STDERR = ["WFP: Engine opened", "SubLayer: Deleted success", "Provider: Deleted success", "WFP: Engine closed"]


# Tables of our name that the tool did not make as it makes them now, each blocking all output.
PLANTED = {
    "no comment": "",
    "another provider": 'comment "{0A0A0A0A-0000-4000-8000-00000000000A} another filter" ;',
    "a comment that names no provider": 'comment "left here by hand" ;',
}


@pytest.fixture(scope="module")
def lab():
    lab = Lab("o")
    yield lab
    lab.close()


@pytest.fixture()
def planted_lab(clean):
    yield clean
    # Without the tool's help, should it have left the table in place.
    clean.client.run(NFT, "delete", "table", "inet", TABLE)


def plant(lab, comment):
    table = (f"table inet {TABLE} {{ {comment}\n"
             "  chain output { type filter hook output priority filter ; policy drop ; }\n"
             "  chain sneak { udp dport 53 accept ; }\n}\n")
    path = lab.root / "planted.nft"
    path.write_text(table)
    result = lab.client.run(NFT, "-f", str(path))
    assert result.returncode == 0, result.stderr
    assert lab.probe(lab.client, [outbound("udp", SERVER_LAN)]) == ["EPERM"]


def watched(lab, *args):
    """The tool's result and its kernel transactions."""
    result, lines = run_watched(lab, *args)
    return result, generations_by(lines, "shutwall")


def has_table(lab):
    return f"table inet {TABLE}" in lab.client.run(NFT, "list", "tables").stdout


def test_removal_is_one_kernel_transaction(clean):
    lab = clean
    assert lab.shutwall(*ENABLE).returncode == 0
    result, transactions = watched(lab)
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(transactions) == 1
    assert not has_table(lab)
    assert result.stdout.splitlines()[-len(ROWS):] == REMOVAL_STDOUT
    assert result.stderr.splitlines() == REMOVAL_STDERR

    # Nothing there: nothing to send, the same lines.
    result, transactions = watched(lab)
    assert result.returncode == 0
    assert transactions == []
    assert result.stdout.splitlines()[-len(ROWS):] == REMOVAL_STDOUT
    assert result.stderr.splitlines() == REMOVAL_STDERR


@pytest.mark.parametrize("comment", PLANTED.values(), ids=PLANTED.keys())
def test_removal_lifts_any_table_of_its_name(planted_lab, comment):
    lab = planted_lab
    plant(lab, comment)
    result, transactions = watched(lab)
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(transactions) == 1
    assert result.stderr.splitlines() == REMOVAL_STDERR
    assert not has_table(lab)
    assert lab.probe(lab.client, [outbound("udp", INTERNET), outbound("udp", INTERNET6)]) == ["ok", "ok"]


@pytest.mark.parametrize("comment", PLANTED.values(), ids=PLANTED.keys())
def test_enable_replaces_any_table_of_its_name_at_once(planted_lab, comment):
    lab = planted_lab
    assert lab.shutwall(*ENABLE).returncode == 0
    ours = lab.ruleset()
    assert lab.shutwall().returncode == 0

    plant(lab, comment)
    result, transactions = watched(lab, *ENABLE)
    assert result.returncode == 0, result.stdout + result.stderr
    # The planted table goes in the same transaction that brings the set: no moment without it.
    assert len(transactions) == 1
    assert lab.ruleset() == ours
    # The set is in force (the LAN passes, the internet does not), nothing of the planted table is.
    assert lab.probe(lab.client, [outbound("udp", SERVER_LAN), outbound("udp", INTERNET)]) == ["ok", "EPERM"]


def test_every_line_leaves_in_one_write(clean, tmp_path):
    """The service starts the tool with its own console as the tool's output: a line written in
    pieces let a line of the service's land inside it (where a test waiting for that line, or a
    reader of the log, no longer found it)."""
    trace = tmp_path / "writes"
    for args in (ENABLE, ()):
        result = clean.shutwall(*args, prefix=("/usr/bin/strace", "-qq", "-e", "trace=write", "-e", "signal=none",
                                                "-s", "4096", "-o", str(trace)))
        assert result.returncode == 0, result.stdout + result.stderr
        writes = re.findall(r'^write\(([12]), "(.*)", \d+\) = \d+$', trace.read_text(), re.M)
        assert {fd for fd, _ in writes} == {"1", "2"}
        assert [text for _, text in writes if not text.endswith("\\n")] == []
