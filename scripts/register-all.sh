#!/usr/bin/env bash
# Registers every COM server of the build in the project's Wine prefix: Lumaro,
# the processing filters and the test stand-ins (board, audio device, tee, codec).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/bin"
dlls=()
for name in Lumaro TamselFilters VirtualBoard; do
    [[ -f $bin/$name.dll ]] && dlls+=("$bin/$name.dll")
done
((${#dlls[@]})) && "$here/scripts/rig.sh" register "${dlls[@]}"
[[ -x $here/scripts/register-codec.sh ]] && "$here/scripts/register-codec.sh"
exit 0
