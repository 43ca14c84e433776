#!/usr/bin/env bash
# The long run of the kill tests: the real program killed at 20 random moments of
# a recording (the first within its first second) and once past 2 GiB of an HD
# recording, each file repaired at the next start and read back by ffprobe.
# The test command runs a short sample of the same test (3 kills).
# VIRESKA_KILLS and VIRESKA_KILL_SEED change the number of kills and the moments.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/setup.sh
export VIRESKA_BIN="$here/build/bin" VIRESKA_ROOT="$here"
export VIRESKA_KILLS="${VIRESKA_KILLS:-20}" VIRESKA_KILL_PAST_2GIB=1
scripts/register-all.sh
mkdir -p build/testrun/kill-test
cd build/testrun/kill-test
"$here/scripts/rig.sh" run "$here/build/bin/repair_kill_test.exe"
