#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test (as root: the tests make network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
jobs=$(nproc)
cd build
ctest --output-on-failure -j "$jobs" "$@"
