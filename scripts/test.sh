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
# A test run leaves nothing in the tree: files it makes go to build/, .cache/,
# artifacts/ or temporary folders.
untracked() { git status --porcelain --untracked-files=all 2>/dev/null | grep '^??' || true; }
before="$(untracked)"
scripts/check-format.sh || status=1
(cd build/native && ctest --output-on-failure -j"$jobs") || status=1
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600) || status=1
scripts/rig.sh stop || true
after="$(untracked)"
if [[ $after != "$before" ]]; then
    echo "test: the run left files in the tree:" >&2
    diff <(echo "$before") <(echo "$after") | grep '^>' >&2 || true
    status=1
fi
exit $status
