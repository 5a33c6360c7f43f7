"""The kill switch's table in the kernel: a removal takes it away in one kernel transaction."""

import pytest

from shutwall_lab import ENABLE, NFT, ROWS, Lab, generations_by, run_watched

TABLE = "vaxo_shutwall"

# What the removal prints, as when the set was there.
REMOVAL_STDOUT = [f"Filter: Deleting '{name}'" for name in ROWS]
REMOVAL_STDERR = ["WFP: Engine opened", "SubLayer: Deleted success", "Provider: Deleted success", "WFP: Engine closed"]


@pytest.fixture(scope="module")
def lab():
    lab = Lab("o")
    yield lab
    lab.close()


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
