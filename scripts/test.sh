#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test (as root: the tests make network namespaces).
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "test.sh: run as root (e.g. sudo scripts/test.sh): the tests make network namespaces and install packages" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
jobs=$(nproc)
cd build
ctest --output-on-failure -j "$jobs" "$@"
