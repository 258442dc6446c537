#!/usr/bin/env bash
# Calls of many short stages against the same sweeps in long ones, through
# the .oct from Octave (bench/octave_call/short_stages.m), for this tree and
# a baseline built from an earlier commit, in the same run: five Octave
# processes each, taking turns, the medians of their figures. Prints the
# table as markdown (short-stages) with the load before and after, and
# writes it into doc/performance.md (bench/reports/write_tables.py).
#
#   bash bench/step/short_stages.sh              about 25 minutes on 15 cores
#
# POTTS_BASELINE (a commit, default e4a1323) chooses the baseline,
# POTTS_PROCESSES (default 5) the processes per build, POTTS_THREADS (default
# the smaller of 8 and the cores) the thread count, POTTS_BUILD_DIR this
# tree's build folder (build-bench-stages), POTTS_CASES (names of
# short_stages.m's cases, separated by spaces) a part of the cases;
# POTTS_WRITE_PAGES=0 only prints.
set -euo pipefail
cd "$(dirname "$0")/../.."

baseline=${POTTS_BASELINE:-e4a1323}
processes=${POTTS_PROCESSES:-5}
cores=$(nproc 2>/dev/null || echo 2)
threads=${POTTS_THREADS:-$((cores < 8 ? cores : 8))}
build_dir=${POTTS_BUILD_DIR:-build-bench-stages}
jobs=$((cores < 6 ? cores : 6))

build() {  # source folder, build folder
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DPOTTS_BUILD_TESTS=OFF -DPOTTS_BUILD_BENCH=OFF \
    -DPOTTS_BUILD_OCTAVE=ON >/dev/null
  cmake --build "$2" -j "$jobs" --target pottsAnneal_oct >/dev/null
}
build . "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
base_src="$build_dir/baseline-src"
if [ ! -f "$base_src/.commit" ] || [ "$(cat "$base_src/.commit")" != "$baseline" ]; then
  rm -rf "$base_src" && mkdir -p "$base_src"
  git archive "$baseline" | tar -x -C "$base_src"
  echo "$baseline" >"$base_src/.commit"
fi
build "$base_src" "$build_dir/baseline"

cases="{}"
if [ -n "${POTTS_CASES:-}" ]; then
  cases="{$(printf "'%s' " $POTTS_CASES)}"
fi
log="$build_dir/short_stages.log"
: >"$log"
load_before=$(uptime | sed 's/.*load average: //')
for p in $(seq "$processes"); do
  for which in baseline this; do
    dir="$build_dir"
    [ "$which" = baseline ] && dir="$build_dir/baseline"
    echo "round $p: $which" >&2
    octave-cli --no-init-file --no-history --quiet --path "$PWD/matlab" --path "$PWD/bench/octave_call" \
      --path "$PWD/bench/quality" --eval "short_stages('$dir', $threads, $cases);" 2>&1 |
      sed -n "s/^RESULT /$which /p" >>"$log"
  done
done
load_after=$(uptime | sed 's/.*load average: //')

report="$build_dir/short_stages.md"
python3 - "$log" "$threads" "$baseline" "$cores" "$load_before" "$load_after" "$processes" >"$report" <<'PY'
import statistics, sys, time
log, threads, baseline, cores, before, after, processes = sys.argv[1:]
threads = int(threads)
runs = {}
for line in open(log):
    which, case, t, ns, seconds, end_ms, plain_ms = line.split()
    runs.setdefault((which, case, int(t)), []).append((float(ns), plain_ms))
def median(which, case, t):
    got = runs.get((which, case, t))
    return statistics.median(v for v, _ in got) if got else float('nan')
def plain(which, case, t):
    got = runs.get((which, case, t))
    return statistics.median(float(p) for _, p in got) if got else float('nan')
names = {
    'grid2-16w-s32': '2 labels, 16 weight levels, 2 stages x 32 sweeps',
    'grid2-16w-s3': '2 labels, 16 weight levels, 21 stages x 3 sweeps',
    'grid2-16w-s1': '2 labels, 16 weight levels, 64 stages x 1 sweep',
    'grid2-16w-s0.5': '2 labels, 16 weight levels, 64 stages x 0.5 sweep',
    'grid2-16w-s0.25': '2 labels, 16 weight levels, 64 stages x 0.25 sweep',
    'grid2-distinct-s32': '2 labels, distinct weights, 2 stages x 32 sweeps',
    'grid2-distinct-s1': '2 labels, distinct weights, 64 stages x 1 sweep',
    'grid8-16w-s32': '8 labels, 16 weight levels, 2 stages x 32 sweeps',
    'grid8-16w-s1': '8 labels, 16 weight levels, 32 stages x 1 sweep',
    'grid20-16w-s32': '20 labels, 16 weight levels, 2 stages x 8 sweeps',
    'grid20-16w-s1': '20 labels, 16 weight levels, 16 stages x 1 sweep',
    'grid2-16w-end': '2 labels: a stage end without steps (ms)',
    'grid8-16w-end': '8 labels: a stage end without steps (ms)',
    'demo': "the demo's model, pottsSchedule's 240 sweeps, whole call",
}
counts = sorted({1, threads})
print('<!-- begin table: short-stages -->')
print('| 1000 x 1000 grid unless named | threads | baseline ns/step | ns/step | / baseline |')
print('|---|---:|---:|---:|---:|')
for case, name in names.items():
    for t in counts:
        b, n = median('baseline', case, t), median('this', case, t)
        if b != b and n != n:
            continue
        print(f'| {name} | {t} | {b:.2f} | {n:.2f} | {n / b:.2f} |')
for case in ('grid2-16w-end', 'grid8-16w-end'):
    for t in counts:
        if (('this', case, t)) not in runs:
            continue
        print(f'| {names[case][:8]}: the same pows and logs as plain loops (ms) | {t} | '
              f'{plain("baseline", case, t):.2f} | {plain("this", case, t):.2f} | - |')
print()
print('| target | baseline | this tree | aimed at |')
print('|---|---:|---:|---|')
for t in counts:
    b = median('baseline', 'grid2-16w-s1', t) / median('baseline', 'grid2-16w-s32', t)
    n = median('this', 'grid2-16w-s1', t) / median('this', 'grid2-16w-s32', t)
    aim = '2.6' if t == 1 else '3.2'
    print(f'| 64 x 1 sweeps over 2 x 32, {t} thread{"s" if t > 1 else ""} | {b:.2f} | {n:.2f} | at most {aim} |')
if threads > 1:
    b = median('baseline', 'demo', 1) / median('baseline', 'demo', threads)
    n = median('this', 'demo', 1) / median('this', 'demo', threads)
    print(f"| the demo's whole call, {threads} threads over 1 | {b:.2f} | {n:.2f} | at least {0.6 * threads:.1f} |")
print()
print(f'Baseline: commit {baseline}, built the same way (Release .oct) in the same run. Each figure is the '
      f'median over {processes} Octave processes per build, the builds taking turns, of the best of three '
      'calls in each process. ns/step: the call (\'Seed\', 1, \'Display\', \'off\', \'Threads\' as in the '
      'column; temperatures falling geometrically from 2 to 0.1) less a call of one stage without steps (intake, '
      'model and start), over its steps; the demo: its whole call over its steps. A stage end: a call of that '
      'many stages without steps less the call of one, over one fewer stages; beside it the pows of one change '
      'of temperature and the logs of one energy done by Octave as plain loops (power and log, element by '
      'element, in the same process). Weights in 16 levels differ from edge to edge, the same at both ends.')
print()
print(f'Cores: {cores}; load average {before} before, {after} after; '
      f'{time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())}.')
print('<!-- end table: short-stages -->')
PY
cat "$report"
if [ "${POTTS_WRITE_PAGES:-1}" != 0 ]; then
  python3 bench/reports/write_tables.py doc/*.md <"$report"
fi
