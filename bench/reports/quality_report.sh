#!/usr/bin/env bash
# pottsSchedule against fixed geometric schedules, and the multi-label
# solution quality, as markdown tables (bench/quality/schedule_tables.m),
# written into the pages of doc/ that hold their markers
# (bench/reports/write_tables.py):
#   - on the models of bench/quality/schedule_set.m (2-label grids and random graphs
#     with their minimum from a minimum cut, 3- to 8-label grids and random
#     graphs, and frustrated models with weights of both signs or all
#     negative, with theirs from toulbar2), per family, at 10, 100 and 1000
#     sweeps: the
#     mean gap to the minimum and the share of runs that reach it, for
#     pottsSchedule and the 12 fixed schedules (bench/quality/schedule_compare.m);
#   - on 3-, 4- and 8-label grids (bench/quality/multilabel_set.m): annealing with
#     pottsSchedule at 10 to 1000 sweeps, the per-node best labelling and
#     iterated conditional modes, against toulbar2's minimum; and a
#     128 x 128 4-label grid against the best of four long runs;
#   - alpha-expansion (potts_alpha_expansion) against annealing at equal
#     time and at its best budget, on the demo's model and those 3- to
#     8-label grids (bench/graph_cut/expansion_tables.m).
#
#   bash bench/reports/quality_report.sh [BUILD_DIR]   about five minutes on 8 jobs
#
# BUILD_DIR (default build-bench) receives the module, potts_min_cut and
# potts_alpha_expansion, and
# every file of the run in BUILD_DIR/bench/schedule/. Runs the jobs on all
# cores; POTTS_JOBS chooses another count. POTTS_WRITE_PAGES=0 only prints.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash tools/install_deps.sh build-essential cmake make pkg-config octave octave-dev \
  libmaxflow-dev toulbar2

build_dir=${1:-build-bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DPOTTS_BUILD_TESTS=OFF \
    -DPOTTS_BUILD_BENCH=ON -DPOTTS_BUILD_OCTAVE=ON >/dev/null
fi
jobs=${POTTS_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The .oct too: Octave calls it before the .mex, as the demo does.
cmake --build "$build_dir" -j "$jobs" --target pottsAnneal_octave pottsAnneal_oct potts_min_cut \
  potts_alpha_expansion >/dev/null
build_dir=$(cd "$build_dir" && pwd)
work="$build_dir/bench/schedule"
rm -rf "$work"
mkdir -p "$work"
runs=24

octave=(octave-cli --no-init-file --no-history --quiet --path "$build_dir" --path "$PWD/matlab"
        --path "$PWD/bench/quality" --path "$PWD/bench/graph_cut")
num_models=$("${octave[@]}" --eval 'disp(size(schedule_set(), 1))' 2>/dev/null | head -1)
num_quality=$("${octave[@]}" --eval 'disp(size(multilabel_set(), 1))' 2>/dev/null | head -1)

# One line per job, the longest first; each a call of one Octave function.
{
  for r in 1 2 3 4; do
    echo "multilabel_quality($num_quality, 'reference', '$work/reference_${num_quality}_$r.mat', '$work', $r)"
  done
  for sweeps in 1000 100 10; do
    for m in $(seq 1 "$num_models"); do
      echo "schedule_compare($m, $sweeps, '$work/compare_${m}_$sweeps.mat', '$work', '$build_dir/bench/potts_min_cut', $runs)"
    done
  done
  for q in $(seq 1 "$num_quality"); do
    echo "multilabel_quality($q, 'table', '$work/quality_$q.mat', '$work', 5)"
  done
} >"$work/jobs.txt"
# The comparison with alpha-expansion times both methods: a phase of its
# own, on at most 4 jobs, so that fewer jobs share the memory bus.
"${octave[@]}" --eval "expansion_jobs('$work', '$build_dir/bench/potts_alpha_expansion')" 2>/dev/null |
  grep '^expansion_compare' >"$work/timed_jobs.txt"

run_jobs() {  # FILE PARALLEL
  tr '\n' '\0' <"$1" | xargs -0 -P "$2" -I{} "${octave[@]}" --eval \
    "try, {}; catch err, fprintf(2, '%s\n', err.message); exit(1); end" 2>&1 |
    grep -v 'ignoring const execution_exception' || true
}
start=$(date +%s)
run_jobs "$work/jobs.txt" "$jobs"
run_jobs "$work/timed_jobs.txt" $(( jobs < 4 ? jobs : 4 ))
elapsed=$(( $(date +%s) - start ))

"${octave[@]}" --eval "schedule_tables('$work'); expansion_tables('$work')" 2>&1 |
  grep -v 'ignoring const execution_exception' >"$work/tables.md"
cat "$work/tables.md"
echo "The runs of the tables: ${elapsed} s on $jobs parallel jobs."
if [ "${POTTS_WRITE_PAGES:-1}" != 0 ]; then
  python3 bench/reports/write_tables.py doc/*.md <"$work/tables.md"
fi
