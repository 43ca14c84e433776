#!/usr/bin/env bash
# Prints the reliability figures against their goals: the full counts of the
# fault suite in tests/reliability/ (the test command runs a quick sample of
# the same tests). Sets up the tree first. Options through the environment:
# VIRESKA_FUZZ_SEED (default 1).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/setup.sh >/dev/null || { echo "reliability: setup failed" >&2; exit 1; }
export VIRESKA_BIN="$here/build/bin" VIRESKA_ROOT="$here"
scripts/register-all.sh build/bin >/dev/null || { echo "reliability: registration failed" >&2; exit 1; }

status=0
# run NAME PROGRAM GOAL [VAR=VALUE...]: runs one test program with full counts,
# prints its figure lines and whether it met its goal (all of its checks passed).
run() {
    local name=$1 program=$2 goal=$3; shift 3
    local out
    out="$(env "$@" scripts/rig.sh run "build/bin/$program" 2>/dev/null | tr -d '\r')"
    local rc=$?
    echo "== $name (goal: $goal)"
    grep '^figure:' <<<"$out" | sed 's/^figure: /   /'
    if [[ $rc -eq 0 ]]; then echo "   met"; else echo "   NOT MET:"; grep -A3 'Failure' <<<"$out" | head -20; status=1; fi
}

run "Hand-edited settings, in process" reliability_settings_test.exe \
    "0 crashes, every value written back reads back" VIRESKA_FUZZ_LOADS=10000
run "Hand-edited settings, program starts" reliability_starts_test.exe \
    "0 crashes, every start shows a window and ends with 0, readable files" VIRESKA_FUZZ_STARTS=300
run "Long run: 1000 graph rebuilds, 200 stills, 200 recordings, each in one run" reliability_longrun_test.exe \
    "growth within the bound, none across the second half" VIRESKA_LONG_REBUILDS=1000 VIRESKA_LONG_STILLS=200 VIRESKA_LONG_RECORDINGS=200
run "Long paths: working directories of 200 to 258 characters with CP932 characters" reliability_paths_test.exe \
    "no overrun; settings kept where they fit, the decided message where they do not"
run "No signal; a stored board gone at the next start" reliability_signal_test.exe \
    "stills return within their bound, recordings give a valid file, the window stays responsive"
run "Known Wine difference behind the long-run bounds" reliability_known_wine_test.exe \
    "Wine's VMR-7 keeps its memory per reconnection, no thread and no handle (Direct3D's command thread off)"
run "Short and odd samples: every length and smaller buffer, guard pages" faults_samples_test.exe \
    "0 access violations, 0 bytes written outside, lengths as the rule gives" VIRESKA_FUZZ_FULL=10000
run "Run/stop under load: 1000 cycles per filter at 1920 x 1080" streaming_test.exe \
    "no deadlock, no thread or sample left behind" VIRESKA_FUZZ_FULL=1 GTEST_FILTER=Load.*
scripts/rig.sh stop >/dev/null 2>&1 || true
exit $status
