#!/usr/bin/env bash
# Sets up everything and runs all tests: the native unit tests (as built, and
# again under AddressSanitizer and UndefinedBehaviorSanitizer), then the Windows
# tests under Wine (unit, filter-graph and whole-program tests), side by side in
# one rig slot per job.
#   VIRESKA_TEST_JOBS   tests at once (default: the cores this process may use,
#                       and at most four Wine tests, see below)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/setup.sh
mkdir -p artifacts
jobs="${VIRESKA_TEST_JOBS:-$(nproc)}"
# Wine tests at once: each runs the program's graph in real time (sound
# delivered on its clock, pictures on the screen), so past four at once on a
# busy machine they measure the machine, not the program. The suite's length is
# set by its longest test (the reservation program) long before that.
wine_jobs="${VIRESKA_TEST_JOBS:-$((jobs < 4 ? jobs : 4))}"
status=0
# A test run leaves nothing in the tree: files it makes go to build/, .cache/,
# artifacts/ or temporary folders.
untracked() { git status --porcelain --untracked-files=all 2>/dev/null | grep '^??' || true; }
before="$(untracked)"
scripts/check-format.sh || status=1
(cd build/native && ctest --output-on-failure -j"$jobs") || status=1
# The native tests again with the sanitizers: a report ends the test with an error.
if cmake -S . -B build/native-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRESKA_SANITIZE=ON >/dev/null &&
    cmake --build build/native-san -j"$jobs" >build/native-san.log 2>&1; then
    (cd build/native-san &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure -j"$jobs") || status=1
else
    tail -n 40 build/native-san.log >&2
    echo "test: the sanitizer build of the native tests failed (build/native-san.log)" >&2
    status=1
fi
# One rig slot per job, handed out by CTest as the resource "slot".
printf '{"version": {"major": 1, "minor": 0}, "local": [{"slot": [' > build/slots.json
for ((k = 0; k < wine_jobs; k++)); do printf '%s{"id": "%d", "slots": 1}' "$( ((k)) && echo ,)" $k >> build/slots.json; done
printf ']}]}\n' >> build/slots.json
(cd build && VIRESKA_SLOTS=$wine_jobs ctest --output-on-failure -j"$wine_jobs" --timeout 600 --resource-spec-file slots.json) || status=1
scripts/rig.sh stop || true
after="$(untracked)"
if [[ $after != "$before" ]]; then
    echo "test: the run left files in the tree:" >&2
    diff <(echo "$before") <(echo "$after") | grep '^>' >&2 || true
    status=1
fi
exit $status
