#!/usr/bin/env bash
# Sets the machine up, builds, and runs the service in the console until Ctrl-C.
# VAXO_SYSTEM_ROOT (default: a folder under build/) keeps every file it writes out of the real /.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export VAXO_SYSTEM_ROOT="${VAXO_SYSTEM_ROOT:-$PWD/build/system-root}"
mkdir -p "$VAXO_SYSTEM_ROOT"
echo "System root: $VAXO_SYSTEM_ROOT"
exec build/bin/vaxo-daemon --console
