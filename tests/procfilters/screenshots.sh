#!/usr/bin/env bash
# Screenshots of a moving picture through each deinterlace method, under the
# rig's Xvfb: procfilters_preview.exe shows it, imagemagick's import takes the
# root window. Usage: screenshots.sh BUILD_DIR OUT_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?build dir}"
out="${2:-$root/artifacts}"
mkdir -p "$out"
rig="$root/scripts/rig.sh"
"$rig" register "$build/bin/TamselFilters.dll"
display="$("$rig" display)"
for method in none fields crt ivtc-film ivtc-video hw; do
    "$rig" run "$build/bin/procfilters_preview.exe" "$method" 5 &
    pid=$!
    sleep 3.5
    DISPLAY="$display" import -window root -crop 960x640+0+0 "$out/deint-$method.png"
    wait "$pid" || echo "preview $method exited with $?" >&2
done
ls -l "$out"/deint-*.png
