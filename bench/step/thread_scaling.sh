#!/usr/bin/env bash
# Burn-ins on 1, 2, 4, 8, 12 and 15 threads ('Threads'), against one thread in
# the same run (bench/step/thread_scaling.cpp): the 1000 x 1000 grid and
# the 128^3 volume with 2 labels and weights in 16 levels numbered row by
# row, at random and (the grid) by tiles in random order, with the time to
# find the graph's order, a 1000 x 1000 grid with 2
# labels and varied weights, a 128^3 volume with 3 labels, the 400 x 600
# grid of the demo with 4 labels, a random graph of 10^6 nodes and a 32 x 32
# grid, and one whole annealing call on the 400 x 600 grid. Every thread
# count must end each case on the same labelling and generator state; the
# program prints MISMATCH and the script fails otherwise. Builds
# potts_thread_scaling (Release), prints the table as markdown and writes it
# into doc/performance.md (bench/reports/write_tables.py).
#
#   bash bench/step/thread_scaling.sh            about two minutes on 15 cores
#
# POTTS_BUILD_DIR chooses another build folder (build-bench-threads);
# POTTS_WRITE_PAGES=0 only prints.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash tools/install_deps.sh build-essential cmake make libbenchmark-dev python3

build_dir=${POTTS_BUILD_DIR:-build-bench-threads}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DPOTTS_BUILD_TESTS=OFF -DPOTTS_BUILD_BENCH=ON -DPOTTS_BUILD_OCTAVE=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target potts_thread_scaling >/dev/null
build_dir=$(cd "$build_dir" && pwd)

report="$build_dir/bench/thread_scaling.md"
table="$build_dir/bench/thread_scaling_table.md"
log="$build_dir/bench/thread_scaling.log"
# The table first, in a file of its own: a MISMATCH stops the script before
# any page is written.
if ! "$build_dir/bench/potts_thread_scaling" >"$table" 2>"$log"; then
  cat "$table" "$log" >&2
  echo "thread_scaling.sh: potts_thread_scaling failed; no page written" >&2
  exit 1
fi
{
echo "<!-- begin table: thread-scaling -->"
cat "$table"
echo
echo "Threads asked: the sampler's max_threads for a burn-in, 'Threads' for the whole call;"
echo "threads used: what the module's own rule took for that burn-in (label cells, at least"
echo "8192 nodes and 32768 steps a thread, at most a fifth of the nodes at a region's border);"
echo "for the whole call, that of a stage's pieces of 2^19 steps a thread, in brackets that of"
echo "a stage's last, shorter piece where it differs. Regions: runs of the node numbers, or of"
echo "an order of the graph that the sampler found and moved its records and cells into (where"
echo "the numbers' regions have more than 5 per cent of the nodes at a border, and the order's"
echo "fewer than half as many at that count). Numbered at random: a random permutation of the built numbers; by"
echo "tiles: 32 x 32 tiles, each numbered row by row, the tiles in random order; the weights"
echo "go with the edges. Border share: the nodes with a neighbour"
echo "in another region, for the count used. Waiting: the threads' time in waits for one another"
echo "(at borders, and for the windows' first values) over their time in all, for the fastest"
echo "burn-in. ns/step: a burn-in of max(2^23, 4 x nodes) steps"
echo "at temperature 0.8 after a sweep of warm-up, the best of five from the same state, the counts"
echo "taking turns on one sampler; the whole call: its time (model built beforehand, stage ends"
echo "included) over its 240 sweeps, the best of five, the counts taking turns."
echo "Speed-up: the 1-thread figure of the same run over this one. Every count ended each case"
echo "on the same labelling and generator state (the whole call: the same best labelling and"
echo "minimum energy)."
echo "<!-- end table: thread-scaling -->"
} | tee "$report"
if [ "${POTTS_WRITE_PAGES:-1}" != 0 ]; then
  python3 bench/reports/write_tables.py doc/*.md <"$report"
fi
