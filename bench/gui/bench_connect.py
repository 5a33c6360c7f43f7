"""Connect time of the desktop program from the user's click to "connected", against the floor:
the same OpenVPN client started directly in the lab's client namespace with the configuration the
program's connection wrote, until it reports "Initialization Sequence Completed".

`Vaxo` runs signed in with the lab's account under Xvfb, with the real service in the lab, and
is clicked through its tray menu's Connect (a tray host's click over D-Bus, which the pages'
connect action handles). Each run is timed from the moment the click leaves for the program (the
tray-menu tool stamps it just before the D-Bus call, after its own start) to the program's
"CONNECTION PROCESS COMPLETED", both on the machine's wall clock; the time from the action's first
line ("QmlApp: Connect to VPN ...") on the program's log clock is printed beside it. The floor is
measured in the same run, in turns with the program's runs (a connect through the program, then
one directly), so that whatever else the machine does weighs on both alike; both OpenVPNs are
started by a process already in the namespace (the service, and a starter made once for the
floor). Rounds with the kill switch off (the floor has none) and then on, each with its own
floor; each ratio is the median through the program over the median of its floor. Aim: at most
1.5 times the floor. Run as root:

    ninja -C build bench-gui-connect        (VAXO_BENCH_RUNS, default 10)
"""

import datetime
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "openvpn"))

from bench_connect import DirectClient  # noqa: E402
from gui_session import LOG_LINE, GuiSession, LabNetwork, wait_until  # noqa: E402

RUNS = int(os.environ.get("VAXO_BENCH_RUNS", "10"))
ACTION = "QmlApp: Connect to VPN (abort connection attempt automatically: true)"
COMPLETED = "CONNECTION PROCESS COMPLETED"
DISCONNECTED = "DISCONNECTION PROCESS COMPLETED"
STOPPED_MENU = ["Connect", "Show", "-", "Quit"]


def log_time(line):
    return datetime.datetime.fromisoformat(LOG_LINE.match(line).group("time")).timestamp()


def line_of(vaxo, message, start):
    for line in vaxo.log_lines()[start:]:
        match = LOG_LINE.match(line)
        if match and match.group("message") == message:
            return line
    raise AssertionError(f"no {message!r} in the log")


def written_config(session):
    folder = session.workspace.root / "var/lib/VAXO/config"
    for path in folder.iterdir() if folder.exists() else []:
        text = path.read_text(errors="replace")
        if text.startswith("client\n"):
            return text
    return None


def through_vaxo(lab, kill_switch):
    """([click to connected ms], [action to connected ms], [OpenVPN started directly to connected
    ms] with the configuration the program's connection wrote, taken in turns)."""
    clicked, logged, floor = [], [], []
    with GuiSession(lab=lab, tray=True) as session:
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "false", "shutWall": "true" if kill_switch else "false",
                                   "enableNotifications": "false"})
        session.start_service()
        vaxo = session.start_vaxo()
        vaxo.wait_log("Application: Created main window", timeout=60)
        wait_until(lambda: session.tray_menu() == STOPPED_MENU, 60, "Connect is not offered")
        time.sleep(3)  # the location pings settle
        direct = None
        try:
            for run in range(RUNS):
                mark, message_mark = len(vaxo.log_lines()), len(vaxo.messages())
                click = session.click_tray_menu("Connect")
                vaxo.wait_log(COMPLETED, timeout=60, start=message_mark)
                completed = log_time(line_of(vaxo, COMPLETED, mark))
                clicked.append((completed - click) * 1000)
                logged.append((completed - log_time(line_of(vaxo, ACTION, mark))) * 1000)
                if direct is None:
                    config = written_config(session)
                    if config is None:
                        raise AssertionError("the OpenVPN configuration the program wrote was not found")
                    direct = DirectClient(lab, config)
                mark = len(vaxo.messages())
                session.click_tray_menu("Disconnect")
                vaxo.wait_log(DISCONNECTED, timeout=60, start=mark)
                wait_until(lambda: session.tray_menu() == STOPPED_MENU, 60, "Connect is not offered again")
                floor.append(direct.once())
                print(f"{'kill switch' if kill_switch else 'plain'} run {run + 1}: {clicked[-1]:.0f} ms from the "
                      f"click, {logged[-1]:.0f} ms from the action; directly {floor[-1]:.0f} ms", flush=True)
                # OpenVPN asking for its hold release again within 2 s (counted in whole seconds)
                # of the last time is held back 2 s on purpose, against restart loops: runs that
                # follow closer measure that pause, not the connect.
                time.sleep(3.5)
        finally:
            if direct is not None:
                direct.close()
        vaxo.terminate()
    return clicked, logged, floor


def summary(name, times):
    return (f"{name}: median {statistics.median(times):.0f} ms over {len(times)} runs "
            f"(min {min(times):.0f}, max {max(times):.0f})")


def main():
    if os.geteuid() != 0:
        sys.exit("bench_connect: run as root (the lab makes network namespaces)")
    lab = LabNetwork("b")
    try:
        rounds = [("Vaxo, kill switch off", *through_vaxo(lab, kill_switch=False)),
                  ("Vaxo, kill switch on", *through_vaxo(lab, kill_switch=True))]
    finally:
        lab.close()
    for name, times, action, floor in rounds:
        base = statistics.median(floor)
        print()
        print(summary(f"OpenVPN directly (floor, in turns with {name})", floor))
        print(summary(name + ", click to connected", times) + f"; ratio of the medians {statistics.median(times) / base:.2f}")
        print(summary(name + ", action to connected", action) + f"; ratio of the medians {statistics.median(action) / base:.2f}")
    print("aim: at most 1.5 times the floor")


if __name__ == "__main__":
    main()
