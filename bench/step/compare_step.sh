#!/usr/bin/env bash
# The sampler's step and a call of many short stages, against a build of an
# earlier commit measured in the same run: both benchmark programs and both
# Octave modules are built (Release, in build-compare/), then run in turn,
# several rounds, and the best round of each is compared.
#
#   bash bench/step/compare_step.sh [REV]     REV: the baseline commit, by default
#                                        the step before it took its values in
#                                        blocks and its pair factors per stage
#
# Prints markdown: ns per step on 4-neighbour grids (uniform weights) for the
# baseline and now, with their ratio; the seconds of a whole call of 100
# stages of 20,000 steps on a 1000 x 1000 grid with 4 labels, through each
# .mex module, and whether all those calls returned the same labelling and
# energy.
set -euo pipefail
cd "$(dirname "$0")/../.."
rev=${1:-026a75f}
rounds=${POTTS_COMPARE_ROUNDS:-5}
out=${POTTS_COMPARE_DIR:-build-compare}
jobs=$(nproc 2>/dev/null || echo 2)

bash tools/install_deps.sh build-essential cmake make libbenchmark-dev octave octave-dev python3

mkdir -p "$out/baseline-src"
git archive "$rev" | tar -x -C "$out/baseline-src"
for tree in baseline now; do
  src=$PWD
  [ "$tree" = baseline ] && src=$PWD/$out/baseline-src
  cmake -S "$src" -B "$out/$tree" -DCMAKE_BUILD_TYPE=Release -DPOTTS_BUILD_TESTS=OFF \
    -DPOTTS_BUILD_BENCH=ON -DPOTTS_BUILD_OCTAVE=ON -DPOTTS_BUILD_MATLAB=OFF >/dev/null
  cmake --build "$out/$tree" -j "$jobs" --target potts_bench pottsAnneal_octave >/dev/null
done

filter='^BM_Step/side:(32|100|316|1000)/labels:(2|8)$'
# The .mex of each tree: where a build also has the .oct (which Octave would
# call instead), the copy of the .mex in mex-only/.
octave_call() {
  local module_dir="$out/$1"
  [ -d "$module_dir/mex-only" ] && module_dir="$module_dir/mex-only"
  octave-cli --no-init-file --no-history --quiet --path "$module_dir" --path "$PWD/matlab" --eval "
    [adjMat, lambda] = pottsGrid([1000 1000]);
    local = num2cell(0.05 + 0.95 * mod((1:4)' * (1:1e6) * 0.618, 1), 1);
    temp = 2 * 0.97 .^ (0:99); burning_time = 20000 * ones(1, 100);
    tic; evalc('[best, energy] = pottsAnneal(adjMat, lambda, local, temp, burning_time);'); t = toc;
    tic; evalc('pottsAnneal(adjMat, lambda, local, temp, zeros(1, 100));'); t0 = toc;
    printf('%.3f %.3f %s %.17g\n', t, t0, hash('md5', sprintf('%d', best)), energy);" 2>&1 |
    grep -E '^[0-9.]+ [0-9.]+ [0-9a-f]{32} '
}
for round in $(seq "$rounds"); do
  for tree in baseline now; do
    "$out/$tree/bench/potts_bench" --benchmark_filter="$filter" --benchmark_min_time=0.2 \
      --benchmark_format=json >"$out/$tree-$round.json" 2>/dev/null
    octave_call "$tree" >"$out/$tree-$round.call"
  done
done

python3 - "$out" "$rounds" "$rev" <<'PY'
import json, re, sys
out, rounds, rev = sys.argv[1], int(sys.argv[2]), sys.argv[3]
best = {}
for tree in ("baseline", "now"):
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{out}/{tree}-{r}.json"))["benchmarks"]:
            m = re.match(r"BM_Step/side:(\d+)/labels:(\d+)$", b["name"])
            if m:
                key = (tree, int(m.group(1)) ** 2, int(m.group(2)))
                best[key] = min(best.get(key, 1e9), b["per_step"] * 1e9)
print(f"### The step against commit {rev}, best of {rounds} rounds\n")
print("| nodes | labels | ns per step, baseline | ns per step, now | speed-up |")
print("|---:|---:|---:|---:|---:|")
for labels in (2, 8):
    for nodes in sorted({k[1] for k in best}):
        a, b = best.get(("baseline", nodes, labels)), best.get(("now", nodes, labels))
        if a and b:
            print(f"| {nodes} | {labels} | {a:.1f} | {b:.1f} | {a / b:.2f} |")
calls, empty, results = {}, {}, set()
for tree in ("baseline", "now"):
    for r in range(1, rounds + 1):
        for line in open(f"{out}/{tree}-{r}.call"):
            t, t0, labels, energy = line.split()
            calls[tree] = min(calls.get(tree, 1e9), float(t))
            empty[tree] = min(empty.get(tree, 1e9), float(t0))
            results.add((labels, energy))
if len(calls) == 2:
    print("\nA call of 100 stages of 20,000 steps, 1000 x 1000 grid, 4 labels, through the Octave "
          ".mex module (whole call; in brackets the same call with no steps), best of %d:\n" % rounds)
    print("| baseline (s) | now (s) | now / baseline |")
    print("|---:|---:|---:|")
    print(f"| {calls['baseline']:.2f} ({empty['baseline']:.2f}) | {calls['now']:.2f} "
          f"({empty['now']:.2f}) | {calls['now'] / calls['baseline']:.2f} |")
    if len(results) == 1:
        labels, energy = results.pop()
        print(f"\nEvery call of both trees returned the same labelling (md5 of its labels {labels}) "
              f"and the same energy, {energy}.")
    else:
        print("\nThe calls returned different results: " + ", ".join(sorted(" ".join(r) for r in results)))
PY
