#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage on everything they
# link) and runs each for a bounded time: the gateway's (gateway_fuzz) and
# burn-ins on several threads against one (threads_fuzz). A finding fails
# the run with the input that caused it saved in the build directory.
#
#   tests/fuzz/run_fuzz.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build-fuzz}
seconds=${2:-25}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DPOTTS_SANITIZE=ON -DPOTTS_BUILD_FUZZ=ON \
  -DPOTTS_BUILD_BENCH=OFF -DPOTTS_BUILD_OCTAVE=OFF -DPOTTS_BUILD_MATLAB=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target gateway_fuzz threads_fuzz

# Inputs kept in the repository (tests/fuzz/corpus/TARGET: each one a
# fault found once) seed each run; new inputs go to the build's corpus.
seeds=$PWD/tests/fuzz/corpus
cd "$build_dir"
# Each target for the given time, with a corpus of its own. libFuzzer
# reports every new input; the log keeps that, the console gets the
# summary, or the end of the log when something was found.
status=0
for target in gateway_fuzz threads_fuzz; do
  mkdir -p "$target-corpus"
  echo "fuzzing $target for $seconds s (log: $build_dir/$target.log)"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ./tests/fuzz/$target -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
     -max_len=1024 -print_final_stats=1 "$target-corpus" \
     $([ -d "$seeds/$target" ] && echo "$seeds/$target") >"$target.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$target.log"
  else
    tail -n 80 "$target.log"
    echo "$target found a fault; the input is saved in $build_dir"
    status=1
  fi
done
exit "$status"
