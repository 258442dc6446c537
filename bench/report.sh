#!/usr/bin/env bash
# The performance report: builds the benchmarks, the quality program and the
# Octave module (Release, in build-bench/), and prints as markdown
#   - the machine;
#   - Metropolis steps per second and the fixed cost of a stage on grids of
#     10^3 .. 10^6 nodes, against the literal linear-scan node draw measured
#     in the same run, and the core's peak memory per node (potts_bench);
#   - the cost per node of a call from Octave with an empty schedule, and
#     the growth of peak memory during it (bench/report_tables.m);
#   - solution quality of 2-label models against the exact minimum energy
#     from a minimum cut (potts_quality; needs libmaxflow-dev);
#   - pottsSchedule against fixed schedules, and the quality of 3- to
#     8-label models against toulbar2's minimum (bench/schedule_report.sh).
#
#   bash bench/report.sh            about four minutes on 15 cores
#
# POTTS_BUILD_DIR chooses another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh build-essential cmake make pkg-config libbenchmark-dev \
  octave octave-dev libmaxflow-dev

build_dir=${POTTS_BUILD_DIR:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DPOTTS_BUILD_TESTS=OFF -DPOTTS_BUILD_BENCH=ON -DPOTTS_BUILD_OCTAVE=ON >/dev/null
cmake --build "$build_dir" -j "$jobs" --target potts_bench potts_quality pottsAnneal_octave >/dev/null
build_dir=$(cd "$build_dir" && pwd)

cpu=$(grep -m1 '^model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2- | sed 's/^ *//' || true)
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME" || uname -s)
echo "## pottsAnneal performance report"
echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, $os; $(c++ --version | head -1);" \
  "$(octave-cli --version | head -1). Single-threaded figures."
echo

json="$build_dir/bench/sampler_bench.json"
log="$build_dir/bench/sampler_bench.log"
"$build_dir/bench/potts_bench" \
  --benchmark_filter='^BM_(Step|StepWithoutPrefetch|StepVariedWeights|FlatStep|LinearScanStep|StageFixedCost|Memory|MemoryVariedWeights)/' \
  --benchmark_min_time=0.1 --benchmark_repetitions=3 \
  --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1 || { cat "$log"; exit 1; }

octave-cli --no-init-file --no-history --quiet \
  --path "$build_dir" --path "$PWD/matlab" --path "$PWD/bench" \
  --eval "report_tables('$json');"

echo "### Solution quality (2 labels, exact minimum by min cut)"
echo
"$build_dir/bench/potts_quality"
echo
bash bench/schedule_report.sh "$build_dir"
