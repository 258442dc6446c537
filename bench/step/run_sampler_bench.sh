#!/usr/bin/env bash
# Builds and runs the sampler benchmarks, then prints their figures as
# ratios: the step against the literal linear-scan step and against a
# hand-written flat-array step measured in the same run, the step at 10^6
# nodes against 10^3, the stage fixed cost and the memory per node.
#
#   bench/step/run_sampler_bench.sh                    # in build/
#   POTTS_BUILD_DIR=build-x bench/step/run_sampler_bench.sh --benchmark_repetitions=5
#
# Extra arguments go to the benchmark program. Needs python3 for the summary.
# The step on the other kinds of model (BM_KindStep) is left out: its
# figures come from bench/step/compare_kinds.sh, and interleaved repetitions
# would build its models again and again. A --benchmark_filter given here
# takes the place of that one.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${POTTS_BUILD_DIR:-build}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target potts_bench >/dev/null

results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$build/bench/potts_bench" --benchmark_filter=-BM_KindStep --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true --benchmark_out="$results" --benchmark_out_format=json "$@"

python3 - "$results" <<'PY'
import json, re, sys

with open(sys.argv[1]) as f:
    data = json.load(f)

step = {}    # (benchmark, nodes, labels) -> seconds per step, minimum over repetitions
other = {}   # (benchmark, nodes, labels) -> counters of a single run
for b in data["benchmarks"]:
    m = re.match(r"(BM_\w+)/side:(\d+)/labels:(\d+)", b["name"])
    if not m:
        continue
    key = (m.group(1), int(m.group(2)) ** 2, int(m.group(3)))
    if b.get("run_type") == "aggregate":
        if b.get("aggregate_name") == "min":
            step[key] = b.get("per_step", b.get("per_node"))
    elif key[0] == "BM_Memory":
        other[key] = b

def ns(value):
    return "%8.1f" % (value * 1e9) if value is not None else "       -"

def ratio(a, b):
    return "%7.2f" % (a / b) if a is not None and b is not None else "      -"

print()
print("Metropolis step, ns per step (minimum over repetitions)")
print("   nodes labels     step  no-pref     flat  linscan  step/flat  linscan/step  no-pref/step")
nodes_list = sorted({k[1] for k in step if k[0] == "BM_Step"})
for labels in (2, 8):
    for nodes in nodes_list:
        s = step.get(("BM_Step", nodes, labels))
        n = step.get(("BM_StepWithoutPrefetch", nodes, labels))
        f = step.get(("BM_FlatStep", nodes, labels))
        l = step.get(("BM_LinearScanStep", nodes, labels))
        print("%8d %6d %s %s %s %s    %s       %s       %s" %
              (nodes, labels, ns(s), ns(n), ns(f), ns(l), ratio(s, f), ratio(l, s), ratio(n, s)))

print()
print("Targets")
for labels in (2, 8):
    s = step.get(("BM_Step", 32761, labels))
    l = step.get(("BM_LinearScanStep", 32761, labels))
    print("  %d labels: linear scan / step at 32761 nodes = %s  (at least 50)" % (labels, ratio(l, s).strip()))
    big, small = step.get(("BM_Step", 10 ** 6, labels)), step.get(("BM_Step", 1024, labels))
    print("  %d labels: step at 10^6 nodes / step at 1024 nodes = %s  (at most 3)" % (labels, ratio(big, small).strip()))
    worst = max(step[("BM_Step", n, labels)] / step[("BM_FlatStep", n, labels)]
                for n in nodes_list if ("BM_FlatStep", n, labels) in step)
    print("  %d labels: worst step / flat-array step = %.2f  (at most 1.3)" % (labels, worst))

print()
print("Annealing stage fixed cost (tempering pass, getState, energy, copy), ns per node")
for labels in (2, 8):
    print("  %d labels: " % labels + ", ".join(
        "%d nodes %.1f" % (n, step[("BM_StageFixedCost", n, labels)] * 1e9)
        for n in nodes_list if ("BM_StageFixedCost", n, labels) in step))

print()
print("Memory, bytes per node (graph = adjacency; model = labels counts, potentials, weights)")
print("   nodes labels   graph   model sampler  graph+model+sampler peak  run peak (sampler + 3 labellings)")
for labels in (2, 8):
    for nodes in nodes_list:
        b = other.get(("BM_Memory", nodes, labels))
        if b:
            print("%8d %6d %7.1f %7.1f %7.1f  %24.1f  %8.1f" %
                  (nodes, labels, b["graph_B_per_node"], b["model_B_per_node"],
                   b["sampler_B_per_node"], b["built_peak_B_per_node"], b["run_peak_B_per_node"]))
for b in data["benchmarks"]:
    if b["name"].startswith("BM_RunAllocations"):
        print("\nAllocations in 63 further annealing stages: %d" % b["allocations_in_63_more_stages"])
PY
