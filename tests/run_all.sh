#!/usr/bin/env bash
# Builds the program and runs every test twice: in a normal build, then in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then the unit
# tests once more on the plain twins of the fast byte routines.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
for variant in build:OFF build-sanitize:ON; do
  dir=${variant%%:*}
  cmake -S . -B "$dir" -DTELBINDER_SANITIZE="${variant##*:}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
cmake -S . -B build-portable -DTELBINDER_PORTABLE=ON >/dev/null
cmake --build build-portable -j "$jobs" --target telbinder_tests
ctest --test-dir build-portable --output-on-failure -j "$jobs" -L unit
# Then every fuzz target for a while (TELBINDER_FUZZ_SECONDS, default 30),
# when clang is there to build them.
bash tests/fuzz/run_fuzzers.sh "${TELBINDER_FUZZ_SECONDS:-30}"
