"""The desktop program's start and idle cost, in the lab with the real service, under Xvfb, as
an unprivileged user with a fresh home each start (no caches of its own from an earlier run):

  * cold start to the first frame: from the start of the process until its window is on the
    screen and drawn (the header's text shows), over several starts, as a user starts it (no
    renderer asked for in the environment); once as installed (no certificate authority of its
    own in the deployment settings), once with the lab's authority configured, and once more as
    installed with the OpenGL renderer asked for (QT_QUICK_BACKEND=opengl), for comparison;
  * resident memory after 30 s idle, signed in with the lab's account and the server list shown,
    three runs as a user starts it and three with the OpenGL renderer asked for, each reported as
    its median and its runs, with whether the OpenGL driver is mapped;
  * CPU used in the following 60 s idle (as a user starts it), as a share of one core.

Aims: at most 1 s to the first frame, under 90 MB resident as a user starts it, 1 % of a core.
Run as root:
    ninja -C build bench-gui
"""

import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))

from gui_session import OPENGL_DRIVER, GuiSession, LabNetwork, mapped_files  # noqa: E402

STARTS = int(os.environ.get("VAXO_BENCH_STARTS", "10"))
IDLE_BEFORE_MEMORY_S = 30
IDLE_CPU_S = 60
MEMORY_RUNS = 3
TICKS = os.sysconf("SC_CLK_TCK")
# Qt Quick's renderers as the bench names them, and the value of QT_QUICK_BACKEND for each: the
# first is the start a user gets.
AS_STARTED = "as a user starts it"
BACKENDS = ((AS_STARTED, None), ("OpenGL, asked for", "opengl"))


def first_frame(session, run):
    """Seconds from the process start until the window shows its drawn header."""
    with session.display() as display:
        def drawn():
            for window in display.find("VAXO"):
                if display.distinct_pixels(window, step=4, height=60) > 2:
                    return time.monotonic()
            if run.process.poll() is not None:
                raise AssertionError("Vaxo ended")
            return None
        deadline = time.monotonic() + 60
        while True:
            seen = drawn()
            if seen:
                return seen - run.started
            if time.monotonic() > deadline:
                raise AssertionError("no first frame within 60 s")
            time.sleep(0.002)


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def resident_mb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def idle_run(lab, backend, measure_cpu):
    """Resident MB after the idle wait, whether the OpenGL driver is mapped, and the idle CPU
    share (None unless measured)."""
    with GuiSession(lab=lab) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]))
        session.start_service()
        run = session.start_vaxo(QT_QUICK_BACKEND=backend)
        first_frame(session, run)
        run.wait_log("ServerListModel: Request to update")
        pid = run.process.pid
        assert os.readlink(f"/proc/{pid}/exe").endswith("/Vaxo"), os.readlink(f"/proc/{pid}/exe")
        time.sleep(IDLE_BEFORE_MEMORY_S)
        memory = resident_mb(pid)
        opengl = bool(mapped_files(pid, OPENGL_DRIVER))
        cpu = None
        if measure_cpu:
            before = cpu_seconds(pid)
            time.sleep(IDLE_CPU_S)
            cpu = (cpu_seconds(pid) - before) / IDLE_CPU_S * 100
        run.terminate()
    return memory, opengl, cpu


def start_times(lab, with_lab_authority, backend=None):
    times = []
    for attempt in range(STARTS):
        with GuiSession(lab=lab) as session:
            session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]))
            if not with_lab_authority:
                text = session.settings_file.read_text()
                session.settings_file.write_text(
                    "\n".join(line for line in text.splitlines() if not line.startswith("webCertificateAuthority=")))
            session.start_service()
            run = session.start_vaxo(QT_QUICK_BACKEND=backend)
            times.append(first_frame(session, run))
            run.wait_log("Application: Created main window")
            run.terminate()
        print(f"start {attempt + 1}: {times[-1] * 1000:.0f} ms to the first frame", flush=True)
    return sorted(times)


def report(name, times, aim=" (aim: at most 1000 ms)"):
    print(f"cold start to first frame, {name} ({STARTS} starts): median {statistics.median(times) * 1000:.0f} ms, "
          f"best {times[0] * 1000:.0f} ms, worst {times[-1] * 1000:.0f} ms{aim}")


def main():
    if os.geteuid() != 0:
        sys.exit("bench_startup: run as root (the lab makes network namespaces)")
    lab = LabNetwork("b")
    try:
        installed = start_times(lab, with_lab_authority=False)
        with_authority = start_times(lab, with_lab_authority=True)
        opengl_installed = start_times(lab, with_lab_authority=False, backend="opengl")

        memory = {}
        cpu = None
        for name, backend in BACKENDS:
            memory[name] = []
            for attempt in range(MEMORY_RUNS):
                measure_cpu = name == AS_STARTED and attempt == 0
                megabytes, opengl, share = idle_run(lab, backend, measure_cpu)
                memory[name].append((megabytes, opengl))
                if share is not None:
                    cpu = share
                print(f"{name}, run {attempt + 1}: {megabytes:.1f} MB resident after {IDLE_BEFORE_MEMORY_S} s idle"
                      f" (OpenGL driver {'mapped' if opengl else 'not mapped'})", flush=True)
    finally:
        lab.close()

    print()
    report("as installed", installed)
    report("with the lab's certificate authority", with_authority)
    report("as installed, OpenGL asked for", opengl_installed, aim="")
    for name, _ in BACKENDS:
        runs = [megabytes for megabytes, _ in memory[name]]
        mapped = sum(1 for _, opengl in memory[name] if opengl)
        aim = " (aim: under 90 MB)" if name == AS_STARTED else ""
        print(f"resident memory after {IDLE_BEFORE_MEMORY_S} s idle, {name}: median "
              f"{statistics.median(runs):.1f} MB of {len(runs)} runs ({', '.join(f'{r:.1f}' for r in runs)}){aim}; "
              f"OpenGL driver mapped in {mapped} of {len(runs)}")
    print(f"CPU in {IDLE_CPU_S} s idle, {AS_STARTED}: {cpu:.2f} % of one core (aim: at most 1 %)")


if __name__ == "__main__":
    main()
