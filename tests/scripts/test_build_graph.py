"""scripts/build.sh configures on every run: a configure with nothing changed must leave every
file of the build folder that the build reads as it was, or the build does work (and relinks
programs) for nothing."""

import os
import subprocess
from pathlib import Path

from vaxo_testing import BUILD_DIR

SOURCE_DIR = Path(__file__).resolve().parents[2]


def build_inputs():
    """{path: modification time} of the build folder's files that some step of the build reads."""
    names = subprocess.run(["/usr/bin/ninja", "-C", str(BUILD_DIR), "-t", "inputs", "all"], capture_output=True,
                           text=True, check=True, timeout=120).stdout.split()
    found = {}
    for name in names:
        path = Path(name) if os.path.isabs(name) else BUILD_DIR / name
        if BUILD_DIR in path.parents and path.is_file():
            found[path] = path.stat().st_mtime_ns
    return found


def test_a_configure_with_nothing_changed_touches_nothing_the_build_reads():
    before = build_inputs()
    assert before
    subprocess.run(["/usr/bin/cmake", "-S", str(SOURCE_DIR), "-B", str(BUILD_DIR)], capture_output=True, check=True,
                   timeout=240)
    touched = sorted(str(path) for path, stamp in before.items() if path.stat().st_mtime_ns != stamp)
    assert touched == []
