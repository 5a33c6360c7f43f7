#!/usr/bin/env bash
# Sets the machine up, builds, and runs the system (as root):
#   scripts/run.sh [--tcp] [--special] [--wireguard] [--verbose]
#       brings up the local lab (tests/lab), runs the service in the lab's client namespace and
#       connects to the lab's OpenVPN server with the headless driver vaxo-connect, printing every
#       connection state; Enter disconnects, and the lab, the service and every file of the run
#       are removed afterwards. (The desktop program takes the driver's place once it exists.)
#       --wireguard registers a key with the lab's web API and connects to its WireGuard server.
#   scripts/run.sh --service
#       only the service, in the console, until Ctrl-C; VAXO_SYSTEM_ROOT (default build/system-root)
#       keeps every file it writes out of the real /.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

if [ "${1:-}" = "--service" ]; then
  export VAXO_SYSTEM_ROOT="${VAXO_SYSTEM_ROOT:-$PWD/build/system-root}"
  mkdir -p "$VAXO_SYSTEM_ROOT"
  echo "System root: $VAXO_SYSTEM_ROOT"
  exec build/bin/vaxo-daemon --console
fi
VAXO_BUILD_DIR="$PWD/build" PYTHONPATH="$PWD/tests/support" exec /usr/bin/python3 tests/tunnel/lab_connect.py "$@"
