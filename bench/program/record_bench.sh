#!/usr/bin/env bash
# The recording figures: 1080i for 120 s and 480i for 600 s (RECORD_SECONDS_HD,
# RECORD_SECONDS_SD override the lengths), each through record_figures.exe; then
# 1080i for 60 s through the stand-in Motion JPEG compressor (RECORD_SECONDS_MJPEG).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export VIRESKA_BIN="${VIRESKA_BIN:-$here/build/bin}" VIRESKA_ROOT="$here"
"$here/scripts/rig.sh" run "$VIRESKA_BIN/record_figures.exe" 4001 "${RECORD_SECONDS_HD:-120}" | tr -d '\r'
"$here/scripts/rig.sh" run "$VIRESKA_BIN/record_figures.exe" 4004 "${RECORD_SECONDS_SD:-600}" | tr -d '\r'
"$here/scripts/rig.sh" run "$VIRESKA_BIN/record_figures.exe" 4001 "${RECORD_SECONDS_MJPEG:-60}" mjpeg | tr -d '\r'
