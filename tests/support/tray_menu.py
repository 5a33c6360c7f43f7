#!/usr/bin/python3
"""Reads or clicks the menu of a tray item as a tray host does, for a test whose session bus
belongs to another user (a bus admits only its own user). Run as that user:

    tray_menu.py --address <bus> --service <name> --path <path> texts
    tray_menu.py --address <bus> --service <name> --path <path> click <label>
    tray_menu.py --address <bus> --service <name> --path <path> tool-tip

`texts` prints the visible entries as a JSON list ("Connect", "Quit (disabled)", "-"); `tool-tip`
the tool tip's title as a JSON string; `click` the moment (seconds since 1970) at which it sent
the click, so that a benchmark can time from the user's click rather than from this tool's start."""

import argparse
import json
import sys
from pathlib import Path

import dbus

sys.path.insert(0, str(Path(__file__).resolve().parent))

from tray_testing import StatusNotifierItem  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--path", required=True)
    parser.add_argument("command", choices=["texts", "click", "tool-tip"])
    parser.add_argument("label", nargs="?")
    args = parser.parse_args()
    item = StatusNotifierItem(dbus.bus.BusConnection(args.address), args.service, args.path)
    if args.command == "texts":
        print(json.dumps(item.menu().texts()))
    elif args.command == "tool-tip":
        print(json.dumps(item.tool_tip()[0]))
    else:
        menu = item.menu()
        print(json.dumps(menu.click(args.label)))


if __name__ == "__main__":
    main()
