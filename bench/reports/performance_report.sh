#!/usr/bin/env bash
# The performance report: builds the benchmarks, the quality program and the
# Octave modules (Release, in build-bench/), prints as markdown
#   - the machine;
#   - Metropolis steps per second and the fixed cost of a stage on grids of
#     10^3 .. 10^6 nodes, against the literal linear-scan node draw measured
#     in the same run, and the core's peak memory per node (potts_bench);
#   - the cost per node of a call from Octave with an empty schedule, for
#     the .oct against the .mex in one process, and the growth of peak
#     memory during it (bench/reports/performance_tables.m);
#   - how soon Ctrl-C (SIGINT) brings Octave's prompt back during a long
#     call of each module (tests/octave/interrupt_test.py);
#   - solution quality of 2-label models against the exact minimum energy
#     from a minimum cut (potts_quality; needs libmaxflow-dev);
#   - pottsSchedule against fixed schedules, the quality of 3- to 8-label
#     models against toulbar2's minimum, and alpha-expansion against
#     annealing (bench/reports/quality_report.sh);
# and writes each table into the page of doc/ that holds its markers
# (bench/reports/write_tables.py).
#
#   bash bench/reports/performance_report.sh     about four minutes on 15 cores
#
# POTTS_BUILD_DIR chooses another build folder; POTTS_WRITE_PAGES=0 only
# prints.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash tools/install_deps.sh build-essential cmake make pkg-config libbenchmark-dev \
  octave octave-dev libmaxflow-dev python3

build_dir=${POTTS_BUILD_DIR:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DPOTTS_BUILD_TESTS=OFF -DPOTTS_BUILD_BENCH=ON -DPOTTS_BUILD_OCTAVE=ON >/dev/null
cmake --build "$build_dir" -j "$jobs" --target potts_bench potts_quality pottsAnneal_octave \
  pottsAnneal_oct >/dev/null
build_dir=$(cd "$build_dir" && pwd)

report="$build_dir/bench/performance_report.md"
{
cpu=$(grep -m1 '^model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2- | sed 's/^ *//' || true)
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME" || uname -s)
echo "## pottsAnneal performance report"
echo
echo "<!-- begin table: machine -->"
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, $os; $(c++ --version | head -1);" \
  "$(octave-cli --version | head -1). Single-threaded figures."
echo "<!-- end table: machine -->"
echo

json="$build_dir/bench/sampler_bench.json"
log="$build_dir/bench/sampler_bench.log"
"$build_dir/bench/potts_bench" \
  --benchmark_filter='^BM_(Step|StepWithoutPrefetch|StepVariedWeights|FlatStep|LinearScanStep|StageFixedCost|Memory|MemoryVariedWeights)/' \
  --benchmark_min_time=0.1 --benchmark_repetitions=3 \
  --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1 || { cat "$log"; exit 1; }

# The .mex alone in mex-only/, the .oct beside it at the top.
octave-cli --no-init-file --no-history --quiet \
  --path "$PWD/matlab" --path "$PWD/bench/octave_call" --path "$PWD/bench/reports" \
  --eval "performance_tables('$json', '$build_dir/mex-only', '$build_dir');"

echo "### Ctrl-C during a long call (interactive octave-cli, SIGINT a second into the call)"
echo
echo "<!-- begin table: interrupt -->"
echo "| module | interrupted calls | SIGINT to the next prompt, max (s) | mean (s) | resident set growth (kB) |"
echo "|---|---:|---:|---:|---:|"
for kind in mex oct; do
  dir="$build_dir"
  [ "$kind" = mex ] && dir="$build_dir/mex-only"
  out=$(python3 tests/octave/interrupt_test.py "$(command -v octave-cli)" "$dir" "$kind" "$PWD" 2>&1 || true)
  summary=$(grep -m1 '^SIGINT to marker' <<<"$out" || true)
  growth=$(grep -m1 '^resident set growth' <<<"$out" | sed -E 's/^resident set growth: (-?[0-9]+) kB.*/\1/' || true)
  read -r max mean count < <(sed -E 's/.*max ([0-9.]+) s, mean ([0-9.]+) s over ([0-9]+) calls/\1 \2 \3/' <<<"$summary")
  echo "| .$kind | ${count:--} | ${max:--} | ${mean:--} | ${growth:--} |"
done
echo
echo "Each call: one stage of 2e9 steps on a 300 x 300 grid; SIGINT one second in, then a"
echo "command that prints a marker; the figure is the time from the signal to the marker."
echo "Resident set growth: the lowest resident set after the later half of the calls less"
echo "the lowest after the first half (a call that kept its model would add some 12 MB each)."
echo "<!-- end table: interrupt -->"
echo

echo "### Solution quality (2 labels, exact minimum by min cut)"
echo
echo "<!-- begin table: two-label-quality -->"
"$build_dir/bench/potts_quality"
echo "<!-- end table: two-label-quality -->"
echo
# The quality report writes its own tables into doc/.
bash bench/reports/quality_report.sh "$build_dir"
} | tee "$report"
if [ "${POTTS_WRITE_PAGES:-1}" != 0 ]; then
  python3 bench/reports/write_tables.py doc/*.md <"$report"
fi
