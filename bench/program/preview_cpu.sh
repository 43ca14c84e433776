#!/usr/bin/env bash
# CPU use of the whole program while it previews with the stand-in board, per
# cent of one core over 10 s: the Vireska.exe process in all, the part of it that
# is the renderer's software OpenGL under Wine (wined3d and llvmpipe threads),
# the rest (board, Lumaro, graph, window), and the X server showing the picture.
#   bench/program/preview_cpu.sh [SETTING-LINES...]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
rig="$here/scripts/rig.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
measure() {
    local label=$1; shift
    printf '[Menu]\r\n' > "$dir/Setting.ini"
    for line in "$@"; do printf '%s\r\n' "$line" >> "$dir/Setting.ini"; done
    (cd "$dir" && "$rig" run "$here/build/bin/Vireska.exe" >/dev/null 2>&1 &)
    local pid=""
    for _ in $(seq 50); do
        pid="$(pgrep -x Vireska.exe | head -1 || true)"
        [[ -n $pid ]] && break
        sleep 0.2
    done
    [[ -n $pid ]] || { echo "$label: Vireska.exe did not start"; return; }
    sleep 5
    local xpid; xpid="$(cat "${VIRESKA_CACHE:-$here/.cache}/xvfb.pid" 2>/dev/null || echo)"
    ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
    # Ticks of the renderer's GL threads of the process.
    gl_ticks() {
        local sum=0 t
        for t in /proc/$1/task/*; do
            case "$(cat "$t/comm" 2>/dev/null)" in
                wined3d*|llvmpipe*) sum=$((sum + $(awk '{print $14 + $15}' "$t/stat" 2>/dev/null || echo 0))) ;;
            esac
        done
        echo $sum
    }
    local a0 x0 a1 x1 hz
    hz="$(getconf CLK_TCK)"
    local g0 g1
    a0="$(ticks "$pid")"; g0="$(gl_ticks "$pid")"; x0="$( [[ -n $xpid ]] && ticks "$xpid" || echo 0)"
    sleep 10
    a1="$(ticks "$pid")"; g1="$(gl_ticks "$pid")"; x1="$( [[ -n $xpid ]] && ticks "$xpid" || echo 0)"
    pct() { echo "($1) * 100 / ($hz * 10)" | bc -l; }
    printf '%-24s Vireska.exe %5.1f %% = renderer GL %5.1f %% + rest %4.1f %%   X server %4.1f %%\n' "$label" \
        "$(pct "$a1 - $a0")" "$(pct "$g1 - $g0")" "$(pct "($a1 - $a0) - ($g1 - $g0)")" "$(pct "$x1 - $x0")"
    kill "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
}
measure "480i x1 (default)"
measure "1080i x0.5" "Resolution=4001" "Size=8004"
measure "1080i x1" "Resolution=4001" "Size=8002"
measure "1080i x1 YC expansion" "Resolution=4001" "Size=8002" "YCEx=8"
