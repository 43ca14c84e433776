#!/usr/bin/env bash
# Runs same_second_test.exe with the wall clock frozen on one second, in a copy
# of the test prefix (its own wineserver, so the other tests keep the real
# clock). Monotonic clocks stay real, so timers and stream clocks run.
set -euo pipefail
source "$(dirname "$0")/../support/prefix_copy.sh"
copy_test_prefix samesecond
echo "2031-05-06 07:08:09" > "$work/clock"
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
export FAKETIME_TIMESTAMP_FILE="$work/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
"$VIRESKA_RIG" run "$VIRESKA_BIN/recording_same_second_test.exe"
