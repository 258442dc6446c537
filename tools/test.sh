#!/usr/bin/env bash
# Everything the tests need, from a fresh Debian/Ubuntu machine: installs the
# packages, builds the normal and the sanitizer configurations, and runs every
# test (unit tests, Octave tests of the module, fuzzing, Windows-module tests).
#
# Each phase runs even when an earlier one failed; the script ends with one
# line per phase (result, time, tests) and the line "N passed, M failed"
# summed over all phases, and exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh \
  build-essential cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  octave octave-dev clang libclang-rt-14-dev \
  g++-mingw-w64-x86-64 mingw-w64-tools wine64 libmaxflow-dev python3 octave-parallel || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
summary=()
total_passed=0
total_failed=0

# phase NAME COMMAND...: runs COMMAND, showing its output, and records its
# result, its time and its test counts. The counts come from ctest's lines
# "X% tests passed, Y tests failed out of Z" (summed when a phase runs ctest
# more than once); a phase without such a line counts as one test. A phase
# that fails without a failed test (a build error, say) counts one failure.
phase() {
  local name=$1 log="$logs/$1.log" started=$SECONDS status
  shift
  echo "=== $name: $*"
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local seconds=$((SECONDS - started)) passed=0 failed=0 ran=0 line
  while read -r line; do
    local bad total
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    ran=1
  done < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log")
  if [ "$ran" = 0 ]; then
    if [ "$status" = 0 ]; then passed=1; else failed=1; fi
  elif [ "$status" != 0 ] && [ "$failed" = 0 ]; then
    failed=1
  fi
  local result=passed
  [ "$status" = 0 ] || result=FAILED
  summary+=("$(printf '%-10s %-7s %5d s   %d passed, %d failed' \
                       "$name" "$result" "$seconds" "$passed" "$failed")")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

# The normal build: unit tests, benchmarks built, the Octave module and its
# tests (ctest names them octave_*).
unit_tests() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build -j "$jobs" &&
    ctest --test-dir build --output-on-failure -j "$jobs" -E '^octave'
}
octave_tests() {
  ctest --test-dir build --output-on-failure -j "$jobs" -R '^octave'
}

# AddressSanitizer + UndefinedBehaviorSanitizer over the in-process tests.
sanitizer_tests() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPOTTS_SANITIZE=ON \
    -DPOTTS_BUILD_BENCH=OFF -DPOTTS_BUILD_OCTAVE=OFF &&
    cmake --build build-asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

# ThreadSanitizer over the tests that run steps on several threads (more
# threads than the machine may have cores among them).
thread_tests() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOTTS_SANITIZE_THREAD=ON \
    -DPOTTS_BUILD_BENCH=OFF -DPOTTS_BUILD_OCTAVE=OFF &&
    cmake --build build-tsan -j "$jobs" &&
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Parallel|ThreadTeam|Threads'
}

phase unit      unit_tests
phase sanitizer sanitizer_tests
phase threads   thread_tests
phase Octave    octave_tests
# The gateway's libFuzzer target (clang, AddressSanitizer, UBSan) for a bounded time.
phase fuzz      bash tests/fuzz/run_fuzz.sh build-fuzz 25
# The Windows module, cross-built with MinGW-w64 and tested under Wine.
phase Windows   bash tools/windows_test.sh
# The Octave package and the Windows toolbox folder: built, installed, used, removed.
phase package   bash tools/package_test.sh

echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" = 0 ]
