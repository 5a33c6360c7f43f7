"""The service's memory under repeated work: its I/O threads take turns at the same ticks, so
the allocator keeps one arena for all of them rather than one per thread, each holding what the
work last freed on it (the resident set then grew with every thread that ever ran a tick). How
flat the resident set stays is measured by bench/daemon/bench_memory.py."""

from pathlib import Path

from vaxo_testing import Daemon, Workspace, connect_probe

# The C library makes each further arena as a heap of this size, aligned to it (an anonymous
# read-write mapping whose unused rest is reserved without access).
ARENA_HEAP = 64 << 20


def arena_heaps(pid):
    maps = []
    for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
        fields = line.split()
        start, end = (int(x, 16) for x in fields[0].split("-"))
        maps.append((start, end, fields[1], len(fields) > 5))
    heaps = 0
    for i, (start, end, access, named) in enumerate(maps):
        if named or start % ARENA_HEAP or not access.startswith("rw"):
            continue
        if i + 1 < len(maps) and maps[i + 1][0] == end and maps[i + 1][2].startswith("---") and not maps[i + 1][3]:
            end = maps[i + 1][1]
        heaps += end - start == ARENA_HEAP
    return heaps


def test_all_threads_share_one_allocator_arena():
    workspace = Workspace()
    workspace.add_program("/bin/true", "vaxo-controller")
    try:
        with Daemon(workspace) as daemon:
            daemon.wait_listening()
            with connect_probe(workspace, daemon) as probe:
                # Children's exits and ticks land on every thread of the I/O loop.
                for n in range(1, 41):
                    probe.send(f"{n},setup init")
                    probe.wait_reply(f"{n},setup::FINISHED::status::0")
            assert arena_heaps(daemon.process.pid) == 0
            daemon.stop()
    finally:
        workspace.cleanup()
