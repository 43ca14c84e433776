#!/usr/bin/env bash
# Sets up everything and starts Vireska in the project's Wine prefix with the
# virtual capture board registered. Settings go to the working directory
# VIRESKA_RUN_DIR (default .cache/run). Without a reachable DISPLAY the window
# opens on the rig's own Xvfb; a screenshot is then written to artifacts/run.png
# after a few seconds.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/setup.sh
scripts/register-all.sh
run_dir="${VIRESKA_RUN_DIR:-$here/.cache/run}"
mkdir -p "$run_dir" artifacts
display="$(scripts/rig.sh display)"
if [[ ${DISPLAY:-} != "$display" ]]; then
    echo "run: no display of yours was found; Vireska runs on the virtual display $display"
    ( sleep 8; DISPLAY=$display import -window root "$here/artifacts/run.png" 2>/dev/null \
        && echo "run: screenshot in artifacts/run.png" ) &
fi
cd "$run_dir"
exec "$here/scripts/rig.sh" run "$here/build/bin/Vireska.exe"
