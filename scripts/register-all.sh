#!/usr/bin/env bash
# Registers every COM server of a build in the project's Wine prefix: Lumaro,
# the processing filters and the test stand-ins (boards, audio devices, tee),
# and installs the stand-in UYVY codec. BIN defaults to build/bin.
#   scripts/register-all.sh [BIN]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
dlls=()
for name in Lumaro TamselFilters StandIns; do
    [[ -f $bin/$name.dll ]] && dlls+=("$bin/$name.dll")
done
if ((${#dlls[@]})); then
    "$here/scripts/rig.sh" register "${dlls[@]}"
fi
if [[ -f $bin/UyvyCodec.dll ]]; then
    "$here/scripts/register-codec.sh" "$bin/UyvyCodec.dll"
fi
