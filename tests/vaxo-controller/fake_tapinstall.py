# Scripted TAP driver installer for the setup tool's tests (the first line, naming the
# interpreter, is added by the fixture). FAKE_TAP_STATE names a JSON file:
#   devices:   {instance id: state}; states: running, disabled, unknown, no-nodes, no-info,
#              enable-fails, stays-disabled
#   removable: whether "remove" succeeds (default true)
#   install:   the state of the device "install" creates, or null when installing fails
#   slow:      commands that print their answer and then keep running for 30 s
# Every call is appended to FAKE_TAP_LOG as a JSON line {"argv": [...], "pid": n}.
import json
import os
import sys
import time

state_path = os.environ["FAKE_TAP_STATE"]
with open(state_path) as f:
    state = json.load(f)
with open(os.environ["FAKE_TAP_LOG"], "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "pid": os.getpid()}) + "\n")

devices = state.setdefault("devices", {})
command = sys.argv[1] if len(sys.argv) > 1 else ""
target = sys.argv[2][1:] if len(sys.argv) > 2 and sys.argv[2].startswith("@") else None


def save():
    with open(state_path, "w") as f:
        json.dump(state, f)


def answer(text):
    sys.stdout.write(text.replace("\n", "\r\n"))
    sys.stdout.flush()
    if command in state.get("slow", []):
        time.sleep(30)
    sys.exit(0)


if target is not None and target not in devices:
    answer("No matching devices found.\n")
current = devices.get(target)

if command == "find":
    if not devices:
        answer("No matched devices found.\n")
    lines = "".join(f"{d:<60}: TAP adapter\n" for d in devices)
    answer(lines + f"{len(devices)} matching device(s) found.\n")
elif command == "drivernodes":
    if current == "no-nodes":
        answer(f"{target}\n    Name: TAP adapter\nNo driver nodes found for this device.\n")
    answer(f"{target}\n    Name: TAP adapter\nDriver node #0:\n    Driver version is 9.24.2.601\n")
elif command == "driverfiles":
    if current == "no-info":
        answer(f"{target}\n    Name: TAP adapter\nNo driver information available for the device.\n")
    answer(f"{target}\n    Name: TAP adapter\n    Driver installed from oem.inf. 1 file(s) used by driver:\n")
elif command == "status":
    text = {"running": "Driver is running.", "disabled": "Device is disabled.",
            "enable-fails": "Device is disabled.", "stays-disabled": "Device is disabled."}
    answer(f"{target}\n    Name: TAP adapter\n    {text.get(current, 'Device has a problem: 28.')}\n"
           "1 matching device(s) found.\n")
elif command == "enable":
    if current == "enable-fails":
        answer(f"{target} : Enable failed\nNo devices were enabled, at least one requires a reboot.\n")
    if current == "disabled":
        devices[target] = "running"
        save()
    answer(f"{target} : Enabled\n1 device(s) are enabled.\n")
elif command == "remove":
    if not state.get("removable", True):
        answer(f"{target} : Remove failed\n0 device(s) removed.\n")
    del devices[target]
    save()
    answer(f"{target} : Removed\n1 device(s) were removed.\n")
elif command == "install":
    if state.get("install") is None:
        answer("devcon failed.\n")
    devices[f"ROOT\\NET\\{len(devices) + 100:04d}"] = state["install"]
    save()
    answer("Device node created. Install is complete when drivers are installed...\n"
           "Drivers installed successfully.\n")
elif command == "updateni":
    answer(state.get("updateni", "Drivers installed successfully.\n"))
else:
    answer("Unknown command.\n")
