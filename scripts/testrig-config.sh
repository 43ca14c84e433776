#!/usr/bin/env bash
# Selects a variant of the test rig's stand-in hardware (see tests/rig/README.md):
# writes the values into HKCU\Software\Vireska\TestRig of the rig's prefix and
# registers StandIns.dll again, so the device lists follow.
#
#   scripts/testrig-config.sh [--reset] [KEY=VALUE ...]
#
#   --reset          remove every value first (back to the default rig)
#   KEY=VALUE        e.g. Boards=11  Model2=capture  NoCrossbar=1  Answer486=1  Hdyc=1  NoFrames=1
#                    AudioDevices="both,48,noconfig,mx,mx2"  InjectDrops=5
#
# InjectDrops only asks the running boards to drop frames; it needs no
# re-registration but does no harm. Environment: as scripts/rig.sh, plus
# VIRESKA_BIN (default build/bin) for StandIns.dll.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rig="$here/scripts/rig.sh"
bin="${VIRESKA_BIN:-$here/build/bin}"
key='HKCU\Software\Vireska\TestRig'

for arg in "$@"; do
    if [[ $arg == --reset ]]; then
        "$rig" run reg delete "$key" /f >/dev/null 2>&1 || true
        continue
    fi
    [[ $arg == *=* ]] || { echo "testrig-config: expected KEY=VALUE, got '$arg'" >&2; exit 2; }
    name="${arg%%=*}" value="${arg#*=}"
    [[ $name =~ ^[A-Za-z][A-Za-z0-9]*$ ]] || { echo "testrig-config: bad key '$name'" >&2; exit 2; }
    "$rig" run reg add "$key" /v "$name" /t REG_SZ /d "$value" /f >/dev/null ||
        { echo "testrig-config: could not write $name" >&2; exit 1; }
done
[[ -f $bin/StandIns.dll ]] || { echo "testrig-config: $bin/StandIns.dll not built" >&2; exit 1; }
"$rig" register "$bin/StandIns.dll"
