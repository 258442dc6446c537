#!/usr/bin/env bash
# Everything the tests need, from a fresh Debian/Ubuntu machine: installs the
# packages, builds the normal and the sanitizer configurations, and runs every
# test (unit tests, Octave tests of the module, fuzzing, Windows-module tests).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh \
  build-essential cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  octave octave-dev clang libclang-rt-14-dev \
  g++-mingw-w64-x86-64 mingw-w64-tools wine64 libmaxflow-dev python3

jobs=$(nproc 2>/dev/null || echo 2)

# The normal build: unit tests, benchmarks built, the Octave module and its tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# AddressSanitizer + UndefinedBehaviorSanitizer over the in-process tests.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPOTTS_SANITIZE=ON \
  -DPOTTS_BUILD_BENCH=OFF -DPOTTS_BUILD_OCTAVE=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The gateway's libFuzzer target (clang, AddressSanitizer, UBSan) for a bounded time.
bash tests/fuzz/run_fuzz.sh build-fuzz 25

# The Windows module, cross-built with MinGW-w64 and tested under Wine.
bash tools/windows_test.sh
