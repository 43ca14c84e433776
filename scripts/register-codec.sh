#!/usr/bin/env bash
# Installs (or with -u removes) a test rig Video for Windows codec in the rig's
# Wine prefix: Video for Windows finds codecs by the Drivers32 value of their
# fourcc, not by COM registration.
#
#   scripts/register-codec.sh DLL [FOURCC]     vidc.FOURCC = the DLL's Windows path (FOURCC: UYVY)
#   scripts/register-codec.sh -u [FOURCC]      remove vidc.FOURCC
#
# Same environment as scripts/rig.sh (VIRESKA_CACHE, VIRESKA_PREFIX).
set -euo pipefail
rig="$(cd "$(dirname "$0")" && pwd)/rig.sh"
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Drivers32'

if [[ ${1:-} == -u ]]; then
    "$rig" run reg delete "$key" /v "vidc.${2:-UYVY}" /f >/dev/null 2>&1 || true
    exit 0
fi
[[ ($# -eq 1 || $# -eq 2) && -f $1 ]] || { echo "usage: register-codec.sh DLL [FOURCC] | -u [FOURCC]" >&2; exit 2; }
fourcc="${2:-UYVY}"
[[ ${#fourcc} -eq 4 ]] || { echo "register-codec: a fourcc has four characters: $fourcc" >&2; exit 2; }
win="$("$rig" run winepath -w "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr -d '\r')"
[[ -n $win ]] || { echo "register-codec: winepath failed for $1" >&2; exit 1; }
# A write that fails is tried once more: once in a series of suite runs the
# first write after the slots were made failed and the next one worked.
for try in 1 2; do
    out="$("$rig" run reg add "$key" /v "vidc.$fourcc" /t REG_SZ /d "$win" /f 2>&1)" && exit 0
    echo "register-codec: could not write $key (try $try): $out" >&2
    sleep 1
done
exit 1
