#!/usr/bin/env bash
# The repair of unfinished recordings fed 100,000 damaged files (mutated, cut and
# spliced, and damaged kept-bytes files) natively under AddressSanitizer and
# UndefinedBehaviorSanitizer; the test command runs 3,000 of them. Prints the
# count, how many were repaired and the slowest case. VIRESKA_REPAIR_FUZZ_CASES
# and VIRESKA_REPAIR_FUZZ_SEED choose another count or first seed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
cmake -S . -B build/native-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRESKA_SANITIZE=ON >/dev/null
cmake --build build/native-san -j"${VIRESKA_JOBS:-4}" --target native_avi_repair_fuzz_test >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    VIRESKA_REPAIR_FUZZ_CASES="${VIRESKA_REPAIR_FUZZ_CASES:-100000}" \
    build/native-san/tests/native/native_avi_repair_fuzz_test
