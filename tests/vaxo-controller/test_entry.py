"""Command dispatch, exit codes and the usage text."""
import pytest

from conftest import EXIT_USAGE, EXIT_WRONG_ARGUMENTS, run_tool


def test_no_command_prints_usage(folder, system_root):
    result = run_tool(folder, system_root)
    assert result.returncode == EXIT_USAGE
    assert "Usage: vaxo-controller <command>" in result.stderr


@pytest.mark.parametrize("args", [["INIT"], ["Install"], ["msedge", "https://example.invalid"], ["bogus"], [""]])
def test_unknown_commands(folder, system_root, args):
    result = run_tool(folder, system_root, *args)
    assert result.returncode == EXIT_WRONG_ARGUMENTS
    assert "Unknown command" in result.stderr


def test_finalize_changes_nothing(folder, system_root):
    folder.add_real_tools()
    result = run_tool(folder, system_root, "finalize", "extra")
    assert result.returncode == 0
    assert result.stderr == ""
    assert list(system_root.iterdir()) == []
