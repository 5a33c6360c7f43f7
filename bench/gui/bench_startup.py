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
  * CPU used in the following 60 s idle (as a user starts it), as a share of one core;
  * connected through the lab's OpenVPN server, with the namespace's resolver file shared as the
    run command shares it, once the connection has settled (60 s): CPU in 60 s idle on the
    connection page (the VPN page with its speed chart) and in 60 s on the statistics page, each
    with the share of each thread that used any;
  * resident memory over repeated page changes (the four tabs in turn) and over repeated
    disconnects and connects from the tray, each as the growth per page change or connection
    after the first rounds (a least-squares slope over the rounds).

Aims: at most 1 s to the first frame, under 90 MB resident as a user starts it, 1 % of a core
idle on the server list, under 0.5 % idle on the connected page, no growth per page change or
connection.
Run as root:
    ninja -C build bench-gui
    VAXO_BENCH_CONNECTED_ONLY=1 ninja -C build bench-gui    (the connected figures alone)
"""

import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "connect"))

from conftest import (COMPLETED, DISCONNECTED, MENU_CONNECTED, MENU_STOPPED, TAB_CONNECTION,  # noqa: E402
                      TAB_SETTINGS, TAB_STATISTICS, TAB_SUPPORT, VaxoWindow, start_connected)
from gui_session import OPENGL_DRIVER, GuiSession, LabNetwork, mapped_files, wait_until  # noqa: E402

STARTS = int(os.environ.get("VAXO_BENCH_STARTS", "10"))
IDLE_BEFORE_MEMORY_S = 30
IDLE_CPU_S = 60
# A connection settles: the connected popup, the address look-ups and the leak test are over.
CONNECTED_SETTLE_S = 60
PAGE_ROUNDS = int(os.environ.get("VAXO_BENCH_PAGE_ROUNDS", "40"))
CONNECT_ROUNDS = int(os.environ.get("VAXO_BENCH_CONNECT_ROUNDS", "20"))
# Rounds left out of the slope: caches and pools fill during the first ones.
WARM_ROUNDS = 3
# The tabs in turn, the settings button twice (open, back), as a user goes through them.
PAGE_TOUR = (TAB_STATISTICS, TAB_SUPPORT, TAB_SETTINGS, TAB_SETTINGS, TAB_CONNECTION)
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


def thread_cpu_seconds(pid):
    """{(tid, name): CPU seconds} of every thread of process `pid`."""
    seconds = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            head, fields = (task / "stat").read_text().rsplit(")", 1)
        except OSError:
            continue
        fields = fields.split()
        seconds[(task.name, head.split("(", 1)[1])] = (int(fields[11]) + int(fields[12])) / TICKS
    return seconds


def idle_share(pid, seconds):
    """The share of one core process `pid` used in `seconds`, and that of each thread that used
    any, in percent."""
    before, threads_before = cpu_seconds(pid), thread_cpu_seconds(pid)
    time.sleep(seconds)
    after, threads_after = cpu_seconds(pid), thread_cpu_seconds(pid)
    threads = {f"{name} {tid}": (used - threads_before.get((tid, name), 0)) / seconds * 100
               for (tid, name), used in threads_after.items() if used > threads_before.get((tid, name), 0)}
    return (after - before) / seconds * 100, threads


def slope(values):
    """The least-squares growth per step of `values`."""
    n = len(values)
    mean_x, mean_y = (n - 1) / 2, sum(values) / n
    return sum((x - mean_x) * (y - mean_y) for x, y in enumerate(values)) / sum((x - mean_x) ** 2 for x in range(n))


def connected_run(lab):
    """Idle CPU on the connection page and on the statistics page, and resident memory over
    page changes and over connections, of one connected run."""
    with GuiSession(lab=lab, tray=True) as session:
        session.share_namespace_resolver()
        vaxo = start_connected(session, lab, shutWall="false", enableNotifications="false")
        pid = vaxo.process.pid
        window = VaxoWindow(session, session.display())
        time.sleep(CONNECTED_SETTLE_S)
        connected = idle_share(pid, IDLE_CPU_S)
        window.click(*TAB_STATISTICS)
        time.sleep(10)
        statistics_page = idle_share(pid, IDLE_CPU_S)
        window.click(*TAB_CONNECTION)

        pages = []
        for _ in range(PAGE_ROUNDS):
            for tab in PAGE_TOUR:
                window.click(*tab)
                time.sleep(0.2)
            pages.append(resident_mb(pid))
        connects = []
        for _ in range(CONNECT_ROUNDS):
            wait_until(lambda: session.tray_menu() == MENU_CONNECTED, 60, "Disconnect is not offered")
            mark = len(vaxo.messages())
            session.click_tray_menu("Disconnect")
            vaxo.wait_log(DISCONNECTED, timeout=60, start=mark)
            wait_until(lambda: session.tray_menu() == MENU_STOPPED, 60, "Connect is not offered")
            # OpenVPN asked for its hold release within 2 s of the last time is held back 2 s.
            time.sleep(3.5)
            mark = len(vaxo.messages())
            session.click_tray_menu("Connect")
            vaxo.wait_log(COMPLETED, timeout=60, start=mark)
            connects.append(resident_mb(pid))
        vaxo.terminate()
    return connected, statistics_page, pages, connects


def share_text(share):
    total, threads = share
    parts = ", ".join(f"{name} {used:.2f} %" for name, used in sorted(threads.items(), key=lambda t: -t[1]))
    return f"{total:.2f} % of one core ({parts})"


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


def report_connected(connected, statistics_page, pages, connects):
    print(f"CPU in {IDLE_CPU_S} s idle, connected, connection page: {share_text(connected)} (aim: under 0.5 %)")
    print(f"CPU in {IDLE_CPU_S} s idle, connected, statistics page: {share_text(statistics_page)}")
    for name, rounds, each in (("page changes", pages, len(PAGE_TOUR)), ("connections", connects, 1)):
        kept = rounds[WARM_ROUNDS:]
        print(f"resident memory over {len(rounds)} rounds of {name}: {rounds[0]:.1f} MB after the first, "
              f"{rounds[-1]:.1f} MB after the last; {slope(kept) / each * 1024:.0f} KB per "
              f"{'page change' if each > 1 else 'connection'} after round {WARM_ROUNDS} (aim: none)")


def main():
    if os.geteuid() != 0:
        sys.exit("bench_startup: run as root (the lab makes network namespaces)")
    lab = LabNetwork("b")
    try:
        # VAXO_BENCH_CONNECTED_ONLY=1: only the connected run's figures.
        if os.environ.get("VAXO_BENCH_CONNECTED_ONLY") == "1":
            connected = connected_run(lab)
            print()
            report_connected(*connected)
            return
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
        connected = connected_run(lab)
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
    report_connected(*connected)


if __name__ == "__main__":
    main()
