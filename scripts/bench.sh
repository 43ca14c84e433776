#!/usr/bin/env bash
# Prints the benchmark figures: the picture kernels natively and under Wine, and
# the whole program's start-up and preview cost under Wine. Needs a set-up tree
# (scripts/setup.sh) and registered components (scripts/register-all.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
export VIRESKA_BIN="$here/build/bin" VIRESKA_ROOT="$here"
scripts/register-all.sh
for b in build/native/bench/*_bench; do
    [[ -x $b ]] || continue
    echo "== native $(basename "$b")"
    "$b"
done
for b in build/bin/*_bench.exe; do
    echo "== Wine $(basename "$b")"
    scripts/rig.sh run "$b" | tr -d '\r'
done
# libjpeg with its SIMD code switched off, to show that the figure above has it.
echo "== Wine still_bench.exe, JSIMD_FORCENONE=1"
JSIMD_FORCENONE=1 scripts/rig.sh run build/bin/still_bench.exe | tr -d '\r' | grep JPEG
echo "== Wine: CPU of the program while previewing"
bench/program/preview_cpu.sh
echo "== Wine: the stand-in AVI Mux and the File Writer, files past 4 GiB"
bench/mux/mux_bench.sh
echo "== Wine: recording (frames, counters, file, data rate, CPU added to the preview)"
bench/program/record_bench.sh
