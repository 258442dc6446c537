#!/usr/bin/env bash
# The sampler's step on every kind of model (bench/step/step_kinds.cpp: 4-neighbour
# grids, random graphs of mean degree 4, 6-neighbour volumes; 10^3 to 1.7e7
# nodes; 2 and 8 labels, the volume 3 too; uniform and varied weights),
# against a build of an earlier commit measured in the same run.
#
#   bash bench/step/compare_kinds.sh [REV]     REV: the baseline commit, by default
#                                         4df27bf, the step before its one
#                                         record per node, its label cells and
#                                         its huge pages
#
# The same program is compiled against both trees (each tree's core files
# from its own sources.list, the same flags), in build-compare/kinds/; the
# current tree's build also runs every case with huge pages off. Each case
# runs as a process of its own, baseline and now in turn (which goes first
# alternates by round), pinned to one core, several rounds; the best round
# of each counts. Both trees must end every case on the same labelling and
# generator state: any difference is reported and the script fails.
#
# Environment: POTTS_COMPARE_ROUNDS (3), POTTS_COMPARE_CORE (1),
# POTTS_COMPARE_DIR (build-compare), POTTS_COMPARE_LARGE (1: also the models
# of 1.7e7 nodes, 3 to 7 GB each and two thirds of the time, about 10 minutes
# a round; 0 leaves them out), POTTS_COMPARE_CASES (a regular expression
# that chooses cases by name, e.g. 'random|volume-100-'), POTTS_COMPARE_RETRIES
# (2: how many times a case is run again when another program took the core
# during one of its figures), POTTS_COMPARE_WAIT (300: before each case, the
# seconds to wait at most for the core to be free), CXX (g++).
#
# Prints markdown: ns per step for the baseline, now, and now with huge pages
# off, with their ratios and each tree's step against its own step on the
# 32 x 32 grid with 2 labels; the peak bytes per node of graph, model and
# sampler (every allocation counted) and how much of the process was on huge
# pages after the first sweep; and the current tree alone by kind and size,
# which it writes into doc/performance.md (POTTS_WRITE_PAGES=0 only prints).
set -euo pipefail
cd "$(dirname "$0")/../.."
rev=${1:-4df27bf}
rounds=${POTTS_COMPARE_ROUNDS:-3}
core=${POTTS_COMPARE_CORE:-1}
large=${POTTS_COMPARE_LARGE:-1}
out=${POTTS_COMPARE_DIR:-build-compare}/kinds
cxx=${CXX:-g++}
jobs=2
retries=${POTTS_COMPARE_RETRIES:-2}
wait=${POTTS_COMPARE_WAIT:-300}
flags=(-std=c++17 -O3 -DNDEBUG -ffp-contract=off -fno-fast-math -Wall -Wextra)

bash tools/install_deps.sh build-essential python3

rm -rf "$out/baseline-src"
mkdir -p "$out/baseline-src"
git archive "$rev" | tar -x -C "$out/baseline-src"

# build TREE SOURCE [DEFINITION...]: step_kinds against SOURCE's core, in
# $out/TREE, at most $jobs compilers at a time.
build() {
  local tree=$1 src=$2 file running=0 files
  shift 2
  local objects=$out/$tree/obj
  rm -rf "$objects" && mkdir -p "$objects"
  mapfile -t files < <(awk -v root="$src" '$1 == "core" && $2 ~ /\.cpp$/ { print root "/" $2 }' "$src/sources.list")
  files+=("$PWD/bench/step/step_kinds.cpp" "$PWD/bench/step/counted_allocations.cpp")
  for file in "${files[@]}"; do
    "$cxx" "${flags[@]}" -I"$src" -I"$src/tests/support" "$@" -c "$file" -o "$objects/${file//\//_}.o" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
  done
  for ((; running > 0; running--)); do wait -n; done
  "$cxx" "${flags[@]}" "$objects"/*.o -o "$out/$tree/step_kinds"
}
build baseline "$PWD/$out/baseline-src"
build now "$PWD" -DPOTTS_HUGE_PAGES_SWITCH

list_flags=()
[ "$large" = 1 ] && list_flags=(--large)
# The 32 x 32 grid with 2 labels always: each tree's steps are also given
# against its step there.
mapfile -t cases < <("$out/now/step_kinds" --list "${list_flags[@]}" |
                     grep -E -e "${POTTS_COMPARE_CASES:-.}" -e '^grid-32-L2-uniform$')
rm -f "$out"/*.tsv
# core_busy: the share of the last half second that the core spent on
# other programs, in per cent.
core_busy() {
  local before after
  before=$(grep "^cpu$core " /proc/stat)
  sleep 0.5
  after=$(grep "^cpu$core " /proc/stat)
  echo "$before $after" | awk '{ for (i = 2; i <= 9; i++) { t0 += $i; t1 += $(i + 11) }
    idle = ($(5 + 11) + $(6 + 11)) - ($5 + $6); print int(100 - 100 * idle / (t1 - t0 + 1e-9)) }'
}
# wait_for_core: until nothing else runs on the core, for $wait seconds at most.
wait_for_core() {
  local started=$SECONDS
  while [ "$(core_busy)" -gt 5 ] && [ $((SECONDS - started)) -lt "$wait" ]; do sleep 2; done
}
# run_case ROUND NAME TREE...: the case in a process per tree, in that
# order; fails when another program had the core for part of a figure.
run_case() {
  local round=$1 name=$2 tree shared=0
  shift 2
  for tree in "$@"; do
    taskset -c "$core" "$out/$tree/step_kinds" --case "$name" --round "$round" >"$out/last.tsv" ||
      { echo "step_kinds of $tree failed on $name" >&2; exit 1; }
    awk '$5 < 0.95 { shared = 1 } END { exit shared }' "$out/last.tsv" || shared=1
    sed "s/^/$tree\t$round\t/" "$out/last.tsv" >>"$out/$tree.tsv"
  done
  return "$shared"
}
repeated=0
for round in $(seq "$rounds"); do
  order=(baseline now)
  [ $((round % 2)) = 0 ] && order=(now baseline)
  for name in "${cases[@]}"; do
    for ((attempt = 0; ; attempt++)); do
      wait_for_core
      run_case "$round" "$name" "${order[@]}" && break
      [ "$attempt" -ge "$retries" ] && break
      repeated=$((repeated + 1))
    done
  done
  echo "round $round of $rounds done" >&2
done

status=0
python3 - "$out" "$rounds" "$rev" "$repeated" >"$out/tables.md" <<'PY' || status=$?
import collections, sys
out, rounds, rev, repeated = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
ns, alone, peak, huge, hashes, nodes, order = {}, {}, {}, {}, collections.defaultdict(set), {}, []
for tree in ("baseline", "now"):
    for line in open(f"{out}/{tree}.tsv"):
        _, _, case, n, pages, t, share, b, kb, h = line.split()
        variant = tree if tree == "baseline" else ("now" if pages == "built" else "small")
        key = (variant, case)
        if float(t) < ns.get(key, 1e300):
            ns[key], alone[key] = float(t), float(share)
        peak[key] = float(b)
        huge[key] = max(huge.get(key, 0), int(kb))
        hashes[case].add(h)
        nodes[case] = int(n)
        if case not in order:
            order.append(case)

def label(case):
    kind, size, labels, weights = case.split("-")
    shape = {"grid": f"grid {size}x{size}", "volume": f"volume {size}^3", "random": "random graph"}[kind]
    return f"{shape}, {labels[1:]} labels, {weights}"

def figure(variant, case):
    mark = " (shared)" if alone[(variant, case)] < 0.95 else ""
    return f"{ns[(variant, case)]:.1f}{mark}"

def ratio(a, b):
    return f"{a / b:.2f}" if a and b else "-"

def table(title, columns, rows):
    if title:
        print(f"{title}\n")
    print("| " + " | ".join(columns) + " |")
    print("|---|" + "---:|" * (len(columns) - 1))
    for row in rows:
        print("| " + " | ".join(row) + " |")

def times(case):
    b, n, s = ns.get(("baseline", case)), ns.get(("now", case)), ns.get(("small", case))
    ref = "grid-32-L2-uniform"
    return [label(case), str(nodes[case]), figure("baseline", case), figure("now", case), figure("small", case),
            ratio(b, n), ratio(s, n), ratio(b, ns.get(("baseline", ref))), ratio(n, ns.get(("now", ref)))]

def memory(case):
    b, n, s = peak.get(("baseline", case)), peak.get(("now", case)), peak.get(("small", case))
    return [label(case), f"{b:.0f}", f"{n:.0f}", f"{s:.0f}", ratio(n, b),
            f"{huge.get(('now', case), 0) / 1024:.0f}", f"{huge.get(('small', case), 0) / 1024:.0f}"]

table(f"### The step on every kind of model against commit {rev}, best of {rounds} rounds",
      ["case", "nodes", "ns/step, baseline", "now", "now, no huge pages", "baseline / now", "no huge pages / now",
       "baseline / its 32x32 2-label grid", "now / its 32x32 2-label grid"], map(times, order))
table("\n### Peak bytes per node of graph, model and sampler through the first sweep",
      ["case", "baseline", "now", "now, no huge pages", "now / baseline", "MB on huge pages, now",
       "MB on huge pages, no huge pages"], map(memory, order))

# The current tree alone, by kind and size: the table of doc/performance.md.
def current(case):
    kind, size, labels, weights = case.split("-")
    n, s = ns.get(("now", case)), ns.get(("small", case))
    return [kind, str(nodes[case]), labels[1:], weights, figure("now", case), figure("small", case),
            ratio(n, ns.get(("now", "grid-32-L2-uniform"))), f"{peak.get(('now', case), 0):.0f}"]

print("\n### The step by model kind and size, this tree\n")
print("<!-- begin table: step-by-kind -->")
table("", ["model", "nodes", "labels", "weights", "ns/step", "ns/step, no huge pages", "/ 32x32 2-label grid",
           "peak B/node"], map(current, order))
print(f"\nns per step, best of {rounds} rounds, each case a process of its own pinned to one core, after a "
      "sweep at the temperature; no huge pages: the step's large arrays left to the system's pages. "
      "/ 32x32 2-label grid: against this tree's step on that grid in the same run. peak B/node: graph, model "
      "and sampler, every allocation counted, the aligned ones and the rounding of huge-page arrays to whole "
      "2 MB pages included.")
print("<!-- end table: step-by-kind -->")

differ = [case for case in order if len(hashes[case]) != 1]
if differ:
    print("\n**THE LABELLINGS DIFFER** between trees, page settings or rounds on: " + ", ".join(differ))
    sys.exit(1)
shared = sum(1 for key in ns if alone[key] < 0.95)
print(f"\n{repeated} case runs were repeated because another program had the core for part of a "
      f"figure; {shared} best figures still shared it (marked).")
print(f"\nEvery case ended on the same labelling and generator state in both trees, with and without "
      f"huge pages, in every round ({len(order)} cases).")
PY
cat "$out/tables.md"
[ "$status" = 0 ] || exit "$status"
# The current tree's table into doc/performance.md (POTTS_WRITE_PAGES=0: only printed).
if [ "${POTTS_WRITE_PAGES:-1}" != 0 ]; then
  python3 bench/reports/write_tables.py doc/*.md <"$out/tables.md"
fi
