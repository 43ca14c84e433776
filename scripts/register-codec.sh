#!/usr/bin/env bash
# Installs (or with -u removes) the test rig's UYVY decompressor in the rig's Wine
# prefix: Video for Windows finds decompressors by the Drivers32 value of their
# fourcc, not by COM registration.
#
#   scripts/register-codec.sh DLL       vidc.UYVY = the DLL's Windows path
#   scripts/register-codec.sh -u        remove vidc.UYVY
#
# Same environment as scripts/rig.sh (VIRESKA_CACHE, VIRESKA_PREFIX).
set -euo pipefail
rig="$(cd "$(dirname "$0")" && pwd)/rig.sh"
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32'

if [[ ${1:-} == -u ]]; then
    "$rig" run reg delete "$key" /v vidc.UYVY /f >/dev/null 2>&1 || true
    exit 0
fi
[[ $# -eq 1 && -f $1 ]] || { echo "usage: register-codec.sh DLL | -u" >&2; exit 2; }
win="$("$rig" run winepath -w "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr -d '\r')"
[[ -n $win ]] || { echo "register-codec: winepath failed for $1" >&2; exit 1; }
"$rig" run reg add "$key" /v vidc.UYVY /t REG_SZ /d "$win" /f >/dev/null ||
    { echo "register-codec: could not write $key" >&2; exit 1; }
