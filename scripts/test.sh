#!/usr/bin/env bash
# Sets up everything and runs all tests: the native unit tests, then the Windows
# tests under Wine (unit, filter-graph and whole-program tests).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/setup.sh
mkdir -p artifacts
jobs="${VIRESKA_TEST_JOBS:-4}"
status=0
(cd build/native && ctest --output-on-failure -j"$jobs") || status=1
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600) || status=1
scripts/rig.sh stop || true
exit $status
