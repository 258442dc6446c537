// Speed and memory of the Metropolis sampler and the annealing stage, on
// 4-neighbour grids of about 10^3 .. 10^6 nodes with 2 and 8 labels.
//
// Besides the sampler's step it measures, in the same run, two baselines:
// the literal step whose node draw scans node_probs from its start
// (referenceStep), and a hand-written step on flat arrays with no virtual
// calls, which makes the same moves with the same draws. Memory comes from
// counting every operator new of this program, aligned and huge-page
// arrays included (counted_allocations.cpp).
//
//   build/bench/potts_bench                     all figures
//   bench/run_sampler_bench.sh                  the figures and their ratios
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>
#include <memory>
#include <utility>
#include <vector>

#include "common/host_services.h"
#include "common/random_source.h"
#include "counted_allocations.h"
#include "inference/Metropolis.h"
#include "inference/prefetch.h"
#include "model/PottsMRF.h"
#include "metropolis_test_peer.h"
#include "recording_host_services.h"
#include "run/anneal.h"

namespace potts {
namespace {

// ------------------------------------------------------------------ models

constexpr std::int32_t kStepsPerIteration = 4096;

// The 4-neighbour grid of side x side nodes, built straight into its flat
// table.
AdjacencyList gridAdjacency(std::int32_t side) {
  auto offsets = std::make_shared<RowOffsets>();
  std::vector<std::int32_t> neighbours;
  offsets->reserve(static_cast<std::size_t>(side) * side + 1);
  neighbours.reserve(static_cast<std::size_t>(side) * side * 4);
  offsets->push_back(0);
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      if (y > 0) neighbours.push_back((y - 1) * side + x);
      if (x > 0) neighbours.push_back(y * side + x - 1);
      if (x + 1 < side) neighbours.push_back(y * side + x + 1);
      if (y + 1 < side) neighbours.push_back((y + 1) * side + x);
      offsets->push_back(neighbours.size());
    }
  }
  return AdjacencyList(std::move(offsets), std::move(neighbours));
}

// A grid model as the front end fills one: local potentials spread over
// (0.05, 1] like an image's data term; every weight 1.0, or (varied) weights
// that differ from edge to edge, as contrast-sensitive ones do, the same at
// both ends of an edge.
struct GridModel {
  GridModel(std::int32_t side, std::int32_t labels, bool varied = false)
      : adj(gridAdjacency(side)), model(&adj, silent) {
    model.num_values.assign(static_cast<std::size_t>(model.num_nodes), labels);
    model.initLocal();
    std::uint32_t hash = 12345u;
    double* potential = model.local.data();
    for (std::size_t n = 0; n < model.local.numEntries(); ++n)
      potential[n] = 0.05 + 0.95 * drawFromValue(advanceLcgState(hash));
    model.initLambda();
    for (std::int32_t i = 0; i < model.num_nodes; ++i) {
      const auto neighbours = adj[i];
      for (std::int32_t k = 0; k < neighbours.size(); ++k) {
        const std::uint32_t a = static_cast<std::uint32_t>(std::min(i, neighbours[k]));
        const std::uint32_t b = static_cast<std::uint32_t>(std::max(i, neighbours[k]));
        model.lambda[i][k] = varied ? 0.2 + static_cast<double>((a * 2654435761u ^ b) % 1000) / 500.0 : 1.0;
      }
    }
  }
  SilentHostServices silent;
  AdjacencyList adj;
  PottsMRF model;
};

// Built once per size, kept for the run: the million-node grids take a while.
GridModel& gridModel(std::int32_t side, std::int32_t labels, bool varied = false) {
  static std::map<std::tuple<std::int32_t, std::int32_t, bool>, std::unique_ptr<GridModel>> models;
  auto& slot = models[{side, labels, varied}];
  if (!slot) slot = std::make_unique<GridModel>(side, labels, varied);
  return *slot;
}

Labelling randomStart(std::int32_t num_nodes) {
  LcgSource source;
  Labelling start(static_cast<std::size_t>(num_nodes));
  for (auto& label : start) label = source.uniformDraw() > 0.5 ? 1 : 0;
  return start;
}

// The state after `count` more values of the recurrence, in one affine map:
// state -> multiplier * state + increment.
struct LcgJump {
  std::uint32_t multiplier = 1u;
  std::uint32_t increment = 0u;
  std::uint32_t apply(std::uint32_t state) const { return multiplier * state + increment; }
};
LcgJump lcgJump(std::uint32_t count) {
  LcgJump result;
  LcgJump power{214013u, 2531011u};  // one value
  for (; count != 0; count >>= 1) {
    if (count & 1u)
      result = {power.multiplier * result.multiplier, power.multiplier * result.increment + power.increment};
    power = {power.multiplier * power.multiplier, power.multiplier * power.increment + power.increment};
  }
  return result;
}

void stepCounters(benchmark::State& state, std::int64_t steps_per_iteration) {
  state.counters["per_step"] = benchmark::Counter(
      static_cast<double>(state.iterations() * steps_per_iteration),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// -------------------------------------------------------- the class's step

// The sampler's step. Args: side, labels.
enum class Prefetch { kAsBuilt, kOff, kOn };

void stepBenchmark(benchmark::State& state, Prefetch prefetch, bool varied = false) {
  GridModel& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)), varied);
  LcgSource source;
  Metropolis sampler(&grid.model, randomStart(grid.model.num_nodes), source);
  if (prefetch != Prefetch::kAsBuilt) MetropolisTestPeer::setPrefetching(sampler, prefetch == Prefetch::kOn);
  sampler.burning_time = kStepsPerIteration;
  sampler.burnIn();
  for (auto _ : state) sampler.burnIn();
  benchmark::DoNotOptimize(sampler.state.data());
  stepCounters(state, kStepsPerIteration);
  state.counters["nodes"] = grid.model.num_nodes;
}

// As built: prefetching by its own rule.
void BM_Step(benchmark::State& state) { stepBenchmark(state, Prefetch::kAsBuilt); }
// With its prefetching switched off.
void BM_StepWithoutPrefetch(benchmark::State& state) { stepBenchmark(state, Prefetch::kOff); }
// With it switched on, also where the rule leaves it off: around the size
// where the rule switches it on, the two show where it starts to pay.
void BM_StepWithPrefetch(benchmark::State& state) { stepBenchmark(state, Prefetch::kOn); }
// On weights that differ from edge to edge: a table of one factor per entry.
void BM_StepVariedWeights(benchmark::State& state) {
  stepBenchmark(state, Prefetch::kAsBuilt, true);
}

// The literal step: the node draw scans node_probs from its start.
void BM_LinearScanStep(benchmark::State& state) {
  GridModel& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)));
  LcgSource source;
  Metropolis sampler(&grid.model, randomStart(grid.model.num_nodes), source);
  constexpr std::int32_t steps = 256;
  for (auto _ : state)
    for (std::int32_t s = 0; s < steps; ++s) sampler.referenceStep();
  benchmark::DoNotOptimize(sampler.state.data());
  stepCounters(state, steps);
  state.counters["nodes"] = grid.model.num_nodes;
}

// ------------------------------------------ the hand-written flat baseline

// The same chain on plain arrays: 32-bit row offsets, the generator state
// in a member, no virtual calls, no views. Same draws, same moves, same
// proposal rows as Metropolis::step, with the same prefetching scheme.
class FlatChain {
 public:
  FlatChain(const PottsMRF& model, const Labelling& start)
      : num_nodes_(model.num_nodes), temperature_(model.temperature), labels_(start) {
    const AdjacencyList& adj = *model.adj;
    offsets_.assign(adj.offsets()->begin(), adj.offsets()->end());
    neighbours_.assign(adj.data(), adj.data() + adj.numEntries());
    weights_.assign(model.lambda.data(), model.lambda.data() + model.lambda.numEntries());
    value_offsets_.assign(model.local.offsets()->begin(), model.local.offsets()->end());
    local_.assign(model.local.data(), model.local.data() + model.local.numEntries());
    proposals_.assign(local_.size(), 0.0);
    const std::uint32_t draws = num_nodes_ > Metropolis::kSingleValueNodeDrawLimit ? 4 : 3;
    to_table_ = lcgJump(4 * draws);
    to_offsets_ = lcgJump(3 * draws);
    to_rows_ = lcgJump(2 * draws);
    to_labels_ = lcgJump(1 * draws);
    if (num_nodes_ <= Metropolis::kSingleValueNodeDrawLimit) {
      // Uniform node_probs: the table from the same merged pass.
      table_.resize(32768);
      const double share = 1.0 / num_nodes_;
      std::int32_t node = 0;
      double sum = share;
      for (std::int32_t value = 0; value < 32768; ++value) {
        const double u = drawFromValue(value);
        while (node < num_nodes_ && !(sum > u))
          if (++node < num_nodes_) sum += share;
        table_[value] = static_cast<std::uint16_t>(node < num_nodes_ ? node : 0);
      }
    }
  }

  void steps(std::int32_t count) {
    for (std::int32_t s = 0; s < count; ++s) {
      if (prefetching) prefetchComing();
      step();
    }
  }

  bool prefetching = true;
  std::uint32_t generator = 1;
  const std::vector<std::int32_t>& labels() const { return labels_; }

 private:
  std::int32_t next() { return advanceLcgState(generator); }
  std::int32_t nodeFrom(std::uint32_t& state) const {
    const std::int32_t a = advanceLcgState(state);
    if (!table_.empty()) return table_[a];
    const std::int32_t b = advanceLcgState(state);
    return static_cast<std::int32_t>(
        ((static_cast<std::uint64_t>(a) << 15 | static_cast<std::uint64_t>(b)) * num_nodes_) >> 30);
  }

  // The first and last line of a row, as the sampler does.
  template <class T>
  static void prefetchRow(const T* first, std::uint32_t count) {
    if (count == 0) return;
    prefetch(first);
    if (reinterpret_cast<std::uintptr_t>(first + count - 1) / 64 !=
        reinterpret_cast<std::uintptr_t>(first) / 64)
      prefetch(first + count - 1);
  }

  void prefetchComing() const {
    if (!table_.empty()) {
      std::uint32_t ahead = to_table_.apply(generator);
      prefetch(table_.data() + advanceLcgState(ahead));
    }
    std::uint32_t far = to_offsets_.apply(generator);
    const std::int32_t f = nodeFrom(far);
    prefetchRow(offsets_.data() + f, 2);
    prefetchRow(value_offsets_.data() + f, 2);
    std::uint32_t middle = to_rows_.apply(generator);
    const std::int32_t m = nodeFrom(middle);
    const std::uint32_t degree = offsets_[m + 1] - offsets_[m];
    const std::uint32_t values = value_offsets_[m + 1] - value_offsets_[m];
    prefetchRow(neighbours_.data() + offsets_[m], degree);
    prefetchRow(weights_.data() + offsets_[m], degree);
    prefetchRow(local_.data() + value_offsets_[m], values);
    prefetchRow(proposals_.data() + value_offsets_[m], values);
    prefetch(labels_.data() + m);
    std::uint32_t near = to_labels_.apply(generator);
    const std::int32_t n = nodeFrom(near);
    for (std::uint32_t p = offsets_[n]; p < offsets_[n + 1]; ++p)
      prefetch(labels_.data() + neighbours_[p]);
  }

  void step() {
    std::uint32_t state = generator;
    const std::int32_t i = nodeFrom(state);
    generator = state;
    const std::int32_t c = labels_[i];
    const std::uint32_t row = value_offsets_[i];
    const std::int32_t k = static_cast<std::int32_t>(value_offsets_[i + 1] - row);
    double* proposal = &proposals_[row];
    const double share = 1.0 / (static_cast<double>(k) - 1.0);
    for (std::int32_t v = 0; v < k; ++v) proposal[v] = share;
    proposal[c] = 0.0;
    const double u = drawFromValue(next());
    std::int32_t d = 0;
    double sum = 0.0;
    for (std::int32_t v = 0; v < k; ++v) {
      sum += proposal[v];
      if (sum > u) {
        d = v;
        break;
      }
    }
    double num = local_[row + d];
    double den = local_[row + c];
    for (std::uint32_t p = offsets_[i]; p < offsets_[i + 1]; ++p) {
      const std::int32_t b = labels_[neighbours_[p]];
      if (b != d || b != c) {
        const double factor = std::exp(-(weights_[p] / temperature_));
        if (b != d) num *= factor;
        if (b != c) den *= factor;
      }
    }
    const double r = num / den;
    const double acceptance = 1.0 > r ? r : 1.0;
    if (acceptance >= drawFromValue(next())) labels_[i] = d;
  }

  std::int32_t num_nodes_;
  double temperature_;
  std::vector<std::int32_t> labels_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::int32_t> neighbours_;
  std::vector<double> weights_;
  std::vector<std::uint32_t> value_offsets_;
  std::vector<double> local_;
  std::vector<double> proposals_;
  std::vector<std::uint16_t> table_;
  LcgJump to_table_{}, to_offsets_{}, to_rows_{}, to_labels_{};
};

// Args: side, labels. Prefetches by the sampler's rule.
void BM_FlatStep(benchmark::State& state) {
  GridModel& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)));
  const Labelling start = randomStart(grid.model.num_nodes);

  // The baseline must do the same work: same moves as the sampler's.
  {
    FlatChain check(grid.model, start);
    LcgSource source;
    source.state = check.generator;
    Metropolis sampler(&grid.model, start, source);
    sampler.burning_time = 20000;
    sampler.burnIn();
    check.steps(20000);
    Labelling labels;
    sampler.getState(labels);
    if (check.labels() != labels || check.generator != source.state)
      state.SkipWithError("the flat chain's moves differ from the sampler's");
  }

  FlatChain chain(grid.model, start);
  LcgSource unused;
  chain.prefetching = MetropolisTestPeer::prefetching(Metropolis(&grid.model, start, unused));
  chain.steps(kStepsPerIteration);
  for (auto _ : state) chain.steps(kStepsPerIteration);
  stepCounters(state, kStepsPerIteration);
  state.counters["nodes"] = grid.model.num_nodes;
}

// ------------------------------------------------------ stage fixed cost

// One annealing stage without steps, as the run makes it: the tempering
// pass, the (empty) burn-in, getState, the energy, and the copy into the
// best labelling (taken at every stage here, the worst case). Per node.
void BM_StageFixedCost(benchmark::State& state) {
  GridModel& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)));
  const std::int32_t n = grid.model.num_nodes;
  LcgSource source;
  Metropolis sampler(&grid.model, randomStart(n), source);
  Labelling current(static_cast<std::size_t>(n)), best(static_cast<std::size_t>(n));
  double temperature = 1.0, min_energy = 0.0;
  for (auto _ : state) {
    // Every stage another temperature, so that every stage re-scales.
    temperature = temperature == 1.0 ? 1.0 + 1.0 / 64 : 1.0;
    grid.model.setTemperature(temperature);
    sampler.burning_time = 0;
    sampler.burnIn();
    sampler.getState(current);
    const double energy = grid.model.energy(current);
    min_energy = energy;
    std::copy(current.begin(), current.end(), best.begin());
  }
  grid.model.setTemperature(1.0);
  benchmark::DoNotOptimize(min_energy);
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                  benchmark::Counter::kIsRate |
                                                      benchmark::Counter::kInvert);
}

// -------------------------------------------------------------- memory

// Peak bytes per node: of the graph, model and sampler being built; of the
// annealing run on top of a built model (its three labellings and the
// sampler); and the allocations made inside the run's stages.
void memoryBenchmark(benchmark::State& state, bool varied) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const auto labels = static_cast<std::int32_t>(state.range(1));
  const double nodes = static_cast<double>(side) * side;
  for (auto _ : state) {
    const std::size_t base = liveBytes();
    resetPeakBytes();
    auto grid = std::make_unique<GridModel>(side, labels, varied);
    const std::size_t graph_and_model = liveBytes() - base;
    const std::size_t graph = grid->adj.numEntries() * sizeof(std::int32_t) +
                              grid->adj.offsets()->size() * sizeof(std::size_t);
    std::size_t sampler_bytes = 0, built_peak = 0;
    {
      const Labelling start(static_cast<std::size_t>(grid->model.num_nodes), 0);
      const std::size_t before_sampler = liveBytes();
      LcgSource source;
      Metropolis sampler(&grid->model, start, source);
      // A sweep at one temperature builds the pair-factor table.
      sampler.burning_time = grid->model.num_nodes;
      sampler.burnIn();
      sampler_bytes = liveBytes() - before_sampler;
      built_peak = peakBytes() - base - start.size() * sizeof(std::int32_t);
    }

    // The run: a few stages of a few steps each, allocations counted.
    SilentHostServices silent;
    const double temp[] = {2.0, 1.0, 0.5, 0.25};
    const std::int32_t burning_time[] = {1000, 1000, 1000, 1000};
    const std::size_t before_run = liveBytes();
    resetPeakBytes();
    LcgSource source;
    AnnealResult result = anneal(grid->model, temp, burning_time, 4, source, silent);
    const std::size_t run_peak = peakBytes() - before_run;
    benchmark::DoNotOptimize(result.best.data());

    state.counters["graph_B_per_node"] = static_cast<double>(graph) / nodes;
    state.counters["model_B_per_node"] = static_cast<double>(graph_and_model - graph) / nodes;
    state.counters["sampler_B_per_node"] = static_cast<double>(sampler_bytes) / nodes;
    state.counters["built_peak_B_per_node"] = static_cast<double>(built_peak) / nodes;
    state.counters["run_peak_B_per_node"] = static_cast<double>(run_peak) / nodes;
  }
}

// Every weight 1.0: one pair factor.
void BM_Memory(benchmark::State& state) { memoryBenchmark(state, false); }
// Weights that differ from edge to edge: the sampler's largest tables, a
// factor per weight class or per adjacency entry.
void BM_MemoryVariedWeights(benchmark::State& state) { memoryBenchmark(state, true); }

// Stages allocate nothing: the allocations of a run of many stages equal
// those of a run of one.
void BM_RunAllocations(benchmark::State& state) {
  GridModel& grid = gridModel(100, 2);
  SilentHostServices silent;
  std::vector<double> temp(64);
  for (std::size_t j = 0; j < temp.size(); ++j) temp[j] = 2.0 / static_cast<double>(j + 1);
  const std::vector<std::int32_t> burning_time(temp.size(), 500);
  double extra = 0.0;
  LcgSource source;
  for (auto _ : state) {
    std::size_t before = allocationCount();
    anneal(grid.model, temp.data(), burning_time.data(), 1, source, silent);
    const std::size_t one_stage = allocationCount() - before;
    before = allocationCount();
    anneal(grid.model, temp.data(), burning_time.data(), static_cast<std::int32_t>(temp.size()),
           source, silent);
    extra = static_cast<double>(allocationCount() - before) - static_cast<double>(one_stage);
  }
  grid.model.setTemperature(1.0);
  state.counters["allocations_in_63_more_stages"] = extra;
}

// Grid sides: about 10^3, 10^4, 32761 (the largest square the single-value
// node draw covers), 10^5 and 10^6 nodes.
const std::vector<std::int64_t> kSides = {32, 100, 181, 316, 1000};

double minimum(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// The step benchmarks report the minimum over repetitions too: on a shared
// machine it is the steadiest figure.
void sizes(benchmark::internal::Benchmark* b, const std::vector<std::int64_t>& sides) {
  b->ComputeStatistics("min", minimum);
  for (const std::int64_t labels : {2, 8})
    for (const std::int64_t side : sides) b->Args({side, labels});
}

BENCHMARK(BM_Step)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, kSides); });
// Where prefetching is on by default.
BENCHMARK(BM_StepWithoutPrefetch)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      sizes(b, {64, 100, 128, 181, 222, 256, 316, 1000});
    });
BENCHMARK(BM_StepWithPrefetch)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      sizes(b, {64, 100, 128, 181, 222, 256, 316, 1000});
    });
BENCHMARK(BM_StepVariedWeights)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, kSides); });
BENCHMARK(BM_FlatStep)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, kSides); });
BENCHMARK(BM_LinearScanStep)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, {32, 100, 181}); });
BENCHMARK(BM_StageFixedCost)
    ->ArgNames({"side", "labels"})
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, kSides); });
BENCHMARK(BM_Memory)
    ->ArgNames({"side", "labels"})
    ->Iterations(1)
    ->Repetitions(1)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, kSides); });
BENCHMARK(BM_MemoryVariedWeights)
    ->ArgNames({"side", "labels"})
    ->Iterations(1)
    ->Repetitions(1)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, kSides); });
BENCHMARK(BM_RunAllocations)->Iterations(1)->Repetitions(1);

// ------------------------------------------------------- the generator's fill

// ns per value of a block of 1024 generator values: LcgSource's fill against
// the recurrence computed step by step, as it was before the fill took its
// values from several streams.
template <class Fill>
void fillBenchmark(benchmark::State& state, Fill fill) {
  std::vector<std::int32_t> block(1024);
  for (auto _ : state) {
    fill(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(state.iterations() * block.size()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_LcgFill(benchmark::State& state) {
  LcgSource source;
  fillBenchmark(state, [&](std::int32_t* values, std::size_t count) { source.fill(values, count); });
}
void BM_LcgFillStepByStep(benchmark::State& state) {
  std::uint32_t generator = 1u;
  fillBenchmark(state, [&](std::int32_t* values, std::size_t count) {
    std::uint32_t local = generator;
    for (std::size_t n = 0; n < count; ++n) values[n] = advanceLcgState(local);
    generator = local;
  });
}
BENCHMARK(BM_LcgFill)->ComputeStatistics("min", minimum);
BENCHMARK(BM_LcgFillStepByStep)->ComputeStatistics("min", minimum);

}  // namespace
}  // namespace potts
