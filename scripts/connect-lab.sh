#!/usr/bin/env bash
# Until the desktop program exists: builds, brings up the local lab (tests/lab), runs the service
# in the lab's client namespace and connects to the lab's OpenVPN server with the headless
# driver vaxo-connect, printing every connection state. Enter disconnects; the lab, the service
# and every file of the run are removed afterwards. Run as root.
#   scripts/connect-lab.sh [--tcp] [--special] [--verbose]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
VAXO_BUILD_DIR="$PWD/build" PYTHONPATH="$PWD/tests/support" exec /usr/bin/python3 tests/tunnel/lab_connect.py "$@"
