#!/usr/bin/env bash
# Runs program_test.exe, which drives the real Vireska.exe, under a clock the
# test moves: in a copy of the test prefix (its own wineserver, so the other
# tests keep the real clock), with every Wine process of it reading its time
# offset from one file. Monotonic clocks and file times stay real, so timers,
# stream clocks and the prefix's own files are not disturbed.
set -euo pipefail
: "${VIRESKA_ROOT:?}" "${VIRESKA_BIN:?}" "${VIRESKA_RIG:?}"
cache="${VIRESKA_CACHE:-$VIRESKA_ROOT/.cache}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vireska-rsrv.XXXXXX")"
finish() {
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
cp -a "$cache/wineprefix" "$work/prefix"
echo "+0" > "$work/clock"
export VIRESKA_PREFIX="$work/prefix"
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
export FAKETIME_TIMESTAMP_FILE="$work/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
"$VIRESKA_RIG" run "$VIRESKA_BIN/reservations_program_test.exe"
