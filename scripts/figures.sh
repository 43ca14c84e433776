#!/usr/bin/env bash
# Prints the test suite's figures (never asserted by a test): how long the
# README's test command takes from a clean clone, the ten slowest tests, and
# consecutive runs of the Wine suite with their failures, some of them beside
# a CPU load on every core. Every figure comes with the machine's load
# (uptime) before and after it.
#
#   scripts/figures.sh clean [CORES]    the test command from a clean clone of HEAD;
#                                       CORES pins it (taskset), e.g. "0,1" for 2 cores
#   scripts/figures.sh suite RUNS [STRESSED]
#                                       RUNS consecutive runs of the Wine suite in build/,
#                                       the last STRESSED of them beside a load on every core
#   scripts/figures.sh slowest [LOG]    the ten slowest tests of a suite run's output
#   scripts/figures.sh                  all of it: clean on all cores and on 2, then
#                                       10 suite runs (5 stressed), then the slowest
#
# Environment: VIRESKA_TEST_JOBS (tests at once, default: the cores in use),
# VIRESKA_FIGURES (folder of the run logs, default build/figures).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
logs="${VIRESKA_FIGURES:-$here/build/figures}"
mkdir -p "$logs"

load() { echo "load: $(uptime | sed 's/.*load average: /load average /')"; }

# The README's test command from a clean clone of HEAD, timed.
clean() {
    local cores=${1:-} dir status=0 start
    dir="$(mktemp -d "${TMPDIR:-/tmp}/vireska-clean.XXXXXX")"
    git clone -q "$here" "$dir/tree"
    local pin=()
    [[ -n $cores ]] && pin=(taskset -c "$cores")
    local where="all $(nproc) cores"
    [[ -n $cores ]] && where="cores $cores"
    echo "== the test command from a clean clone, $where"
    load
    start=$(date +%s)
    (cd "$dir/tree" && "${pin[@]}" bash scripts/test.sh) >"$logs/clean${cores:+-$cores}.log" 2>&1 || status=$?
    echo "wall: $(($(date +%s) - start)) s, exit $status (log: $logs/clean${cores:+-$cores}.log)"
    load
    (cd "$dir/tree" && scripts/rig.sh stop) >/dev/null 2>&1 || true
    rm -rf "$dir"
}

# A CPU load on every core: stress-ng when installed, busy shells otherwise.
stress_pids=()
start_stress() {
    if command -v stress-ng >/dev/null; then
        stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 &
        stress_pids+=($!)
    else
        for ((i = 0; i < $(nproc); i++)); do
            (while :; do :; done) &
            stress_pids+=($!)
        done
    fi
}
stop_stress() {
    kill "${stress_pids[@]}" 2>/dev/null || true
    wait "${stress_pids[@]}" 2>/dev/null || true
    stress_pids=()
}

# Consecutive runs of the Wine suite of build/ (the fixture included), each
# with its wall time and its failed tests.
suite() {
    local runs=${1:-10} stressed=${2:-0} jobs="${VIRESKA_TEST_JOBS:-$(nproc)}" failed_runs=0
    [[ -d build ]] || { echo "figures: no build/; run scripts/setup.sh" >&2; exit 1; }
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"slot": [' >build/slots.json
    for ((k = 0; k < jobs; k++)); do printf '%s{"id": "%d", "slots": 1}' "$( ((k)) && echo ,)" $k >>build/slots.json; done
    printf ']}]}\n' >>build/slots.json
    for ((run = 1; run <= runs; run++)); do
        local beside="" log="$logs/suite-$run.log" start status=0
        if ((run > runs - stressed)); then beside=" beside a load on every core"; start_stress; fi
        echo "== Wine suite run $run of $runs$beside, $jobs jobs"
        load
        start=$(date +%s)
        (cd build && VIRESKA_SLOTS=$jobs ctest -j"$jobs" --timeout 600 --resource-spec-file slots.json \
            --output-on-failure) >"$log" 2>&1 || status=$?
        echo "wall: $(($(date +%s) - start)) s"
        load
        [[ -n $beside ]] && stop_stress
        if ((status)); then
            failed_runs=$((failed_runs + 1))
            echo "failed: $(grep -E '^\s+[0-9]+ - ' "$log" | sed 's/^ *[0-9]* - //' | tr '\n' ' ')"
        else
            echo "failed: none"
        fi
    done
    echo "== $failed_runs of $runs runs had failures"
    scripts/rig.sh stop >/dev/null 2>&1 || true
}

# The ten slowest tests of a run's ctest output.
slowest() {
    local log=${1:-}
    [[ -n $log ]] || log="$(ls -t "$logs"/suite-*.log 2>/dev/null | head -1)"
    [[ -f $log ]] || { echo "figures: no suite log; run scripts/figures.sh suite 1" >&2; exit 1; }
    echo "== the ten slowest tests of $log"
    grep -E 'Test +#[0-9]+: ' "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
        sort -rn | head -10 | awk '{printf "%8.1f s  %s\n", $1, $2}'
}

case ${1:-all} in
    clean) clean "${2:-}" ;;
    suite) suite "${2:-10}" "${3:-0}" ;;
    slowest) slowest "${2:-}" ;;
    all)
        clean
        clean 0,1
        suite 10 5
        slowest
        ;;
    *) echo "usage: figures.sh [clean [CORES] | suite RUNS [STRESSED] | slowest [LOG]]" >&2; exit 1 ;;
esac
