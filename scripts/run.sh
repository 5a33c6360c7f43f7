#!/usr/bin/env bash
# Sets the machine up, builds, and runs the system against the local lab (tests/lab), as root:
#   scripts/run.sh [--xvfb] [--vnc-port PORT] [--verbose]
#       brings up the lab, runs the service in the lab's client namespace and the desktop program
#       Vaxo there as the user nobody, signed in with the lab's account and connecting at start.
#       Vaxo shows on $DISPLAY when that display lets it in; otherwise (or with --xvfb) on a
#       private Xvfb that x11vnc serves on 127.0.0.1:5950 (--vnc-port) with a password printed at
#       start. Enter or Ctrl-C ends everything and takes the lab down.
#   scripts/run.sh --driver [--tcp] [--special] [--wireguard] [--verbose]
#       the headless road: the headless driver vaxo-connect connects through the service instead,
#       printing every connection state; Enter disconnects. --tcp, --special and --wireguard imply
#       --driver. --wireguard registers a key with the lab's web API and connects to its WireGuard
#       server.
#   scripts/run.sh --service
#       only the service, in the console, until Ctrl-C; VAXO_SYSTEM_ROOT (default build/system-root)
#       keeps every file it writes out of the real /.
# VAXO_RUN_NO_SETUP=1 skips the set-up and the build (a build is already in build/).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${VAXO_RUN_NO_SETUP:-}" != 1 ]; then
  scripts/setup.sh
  scripts/build.sh
fi

if [ "${1:-}" = "--service" ]; then
  export VAXO_SYSTEM_ROOT="${VAXO_SYSTEM_ROOT:-$PWD/build/system-root}"
  mkdir -p "$VAXO_SYSTEM_ROOT"
  echo "System root: $VAXO_SYSTEM_ROOT"
  exec build/bin/vaxo-daemon --console
fi

driver=0
args=()
for arg in "$@"; do
  case "$arg" in
    --driver) driver=1 ;;
    --tcp|--special|--wireguard) driver=1; args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
export VAXO_BUILD_DIR="${VAXO_BUILD_DIR:-$PWD/build}" PYTHONPATH="$PWD/tests/support"
if [ "$driver" = 1 ]; then
  exec /usr/bin/python3 tests/tunnel/lab_connect.py "${args[@]}"
fi
exec /usr/bin/python3 scripts/lab_vaxo.py "${args[@]}"
