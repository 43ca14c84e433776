#!/usr/bin/env bash
# Runs program_test.exe, which drives the real Vireska.exe, under a clock the
# test moves: in a copy of the test prefix (its own wineserver, so the other
# tests keep the real clock), with every Wine process of it reading its time
# offset from one file. Monotonic clocks and file times stay real, so timers,
# stream clocks and the prefix's own files are not disturbed.
set -euo pipefail
source "$(dirname "$0")/../support/prefix_copy.sh"
copy_test_prefix rsrv
echo "+0" > "$work/clock"
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
export FAKETIME_TIMESTAMP_FILE="$work/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
"$VIRESKA_RIG" run "$VIRESKA_BIN/reservations_program_test.exe"
