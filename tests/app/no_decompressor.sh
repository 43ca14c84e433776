#!/usr/bin/env bash
# Runs app_no_decompressor_test.exe in a copy of the test prefix from which the
# AVI Decompressor's class is removed, so that creating it fails as on a system
# without it. The copy has its own wineserver (and its own debug-output buffer,
# which the test reads); the test prefix itself keeps the decompressor.
set -euo pipefail
source "$(dirname "$0")/../support/prefix_copy.sh"
copy_test_prefix noavidec
# The class is deleted from the copy only, never from the shared test prefix.
[[ ${VIRESKA_PREFIX:-} == "$work/prefix" ]] || { echo "no_decompressor: the rig is not on the copy" >&2; exit 1; }
"$VIRESKA_RIG" run reg delete 'HKLM\Software\Classes\CLSID\{CF49D4E0-1115-11CE-B03A-0020AF0BA770}' /f >/dev/null
# What the program leaves in its working directory goes with the copy.
mkdir "$work/run" && cd "$work/run"
"$VIRESKA_RIG" run "$VIRESKA_BIN/app_no_decompressor_test.exe"
