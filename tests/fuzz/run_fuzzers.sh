#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds
# (default 30) from its seed corpus. Usage: tests/fuzz/run_fuzzers.sh
# [seconds] [target...]; a finding stops the run with the crashing input
# saved in build-fuzz/findings/. A target's own libFuzzer options, such as a
# memory limit, are in tests/fuzz/<target>.options.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzzing skipped: clang++ is not installed"
  exit 0
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTELBINDER_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(ls tests/fuzz/fuzz_*.cpp | xargs -n1 basename | sed 's/\.cpp$//'))
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  # Absolute paths: a target may change its working folder.
  corpus=$top/build-fuzz/corpus/$name
  mkdir -p "$corpus"
  options=()
  [ -f tests/fuzz/"$target".options ] && read -r -a options < tests/fuzz/"$target".options
  echo "fuzzing $name for $seconds s ${options[*]}"
  "$top"/build-fuzz/"$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$top"/build-fuzz/findings/"$name"- "$corpus" "$top"/tests/fuzz/corpus/"$name" \
    2>build-fuzz/"$name".log || { tail -40 build-fuzz/"$name".log; exit 1; }
  grep -E 'stat::number_of_executed_units' build-fuzz/"$name".log | sed "s/^/$name: /"
done
