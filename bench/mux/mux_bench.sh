#!/usr/bin/env bash
# The stand-in AVI Mux with the system's File Writer under Wine: synthetic UYVY
# frames and 48 kHz PCM pushed as fast as the writer takes them (tests/mux
# mux_write.exe), for an HD file past 4 GiB and an SD one. Prints the write rate
# and the CPU of the writing process per GB written (user: source, mux and writer;
# system: mostly the kernel's page cache, shown beside the same for dd). The files
# go to the temporary folder (VIRESKA_MUX_BENCH_DIR) and are deleted after.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${VIRESKA_BIN:-$here/build/bin}"
rig="$here/scripts/rig.sh"
work="$(mktemp -d "${VIRESKA_MUX_BENCH_DIR:-${TMPDIR:-/tmp}}/vireska-mux-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

run() {   # name size frames
    local out="$work/$1.avi" t0 t1 cpu
    "$rig" run "$bin/mux_write.exe" "Z:$work/warm.avi" 64x48 1 1 >/dev/null   # prefix and writer warm
    TIMEFORMAT='%U %S'
    cpu=$( { time "$rig" run "$bin/mux_write.exe" "Z:$out" "$2" "$3" "$3" | tr -d '\r' >"$work/line"; } 2>&1 )
    local bytes; bytes=$(stat -c %s "$out")
    local frames; frames=$(ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 "$out")
    awk -v name="$1" -v line="$(cat "$work/line")" -v cpu="$cpu" -v bytes="$bytes" -v frames="$frames" 'BEGIN {
        split(cpu, c, " "); split(line, l, ", ");
        printf "%-3s %s, %s; file %.2f GB, %d frames in its index; CPU per GB written: user %.2f s, system %.2f s\n",
               name, l[2], l[3], bytes / 1e9, frames, c[1] / (bytes / 1e9), c[2] / (bytes / 1e9) }'
    rm -f "$out"
}

dd_baseline() {
    TIMEFORMAT='%U %S'
    local cpu; cpu=$( { time dd if=/dev/zero of="$work/dd" bs=1M count=2000 status=none; } 2>&1 )
    awk -v cpu="$cpu" 'BEGIN { split(cpu, c, " ");
        printf "dd  2.10 GB in 1 MiB writes; CPU per GB written: user %.2f s, system %.2f s\n", c[1] / 2.097152, c[2] / 2.097152 }'
    rm -f "$work/dd"
}

run HD 1920x1080 1100
run SD 720x480 6000
dd_baseline
