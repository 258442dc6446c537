// Speed and memory of the Metropolis sampler and the annealing stage, on
// 4-neighbour grids of about 10^3 .. 10^6 nodes with 2 and 8 labels, and
// the step on every kind of model of step_models.h (grids, random graphs of
// mean degree 4, 6-neighbour volumes) from 10^3 to 1.7e7 nodes.
//
// Besides the sampler's step it measures, in the same run, two baselines:
// the literal step whose node draw scans node_probs from its start
// (referenceStep), and a hand-written step on flat arrays with no virtual
// calls, which makes the same moves with the same draws. Memory comes from
// counting every operator new of this program, aligned and huge-page
// arrays included (counted_allocations.cpp).
//
// BM_KindStep/<kind>/.../labels:L/weights:W/huge_pages:H is the step on a
// model of each kind, size, label count and weights, with the large arrays
// on huge pages as built (on) or not (off); its counters give the bytes
// per node of graph and model, of the sampler, and the peak of the three
// through a first sweep. The cases of 1.7e7 nodes (names with nodes: and
// eight digits) take 3 to 7 GB and minutes: they run only when a filter
// is given, e.g.
//
//   build/bench/potts_bench                     all figures but 1.7e7 nodes
//   build/bench/potts_bench --benchmark_filter='BM_KindStep/.*/nodes:[0-9]{8}/'
//   bench/step/run_sampler_bench.sh               the figures and their ratios
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/host_services.h"
#include "common/random_source.h"
#include "counted_allocations.h"
#include "inference/Metropolis.h"
#include "inference/step/prefetch.h"
#include "metropolis_test_peer.h"
#include "model/PottsMRF.h"
#include "recording_host_services.h"
#include "run/anneal.h"
#include "step_models.h"

namespace potts {
namespace {

// ------------------------------------------------------------------ models

constexpr std::int32_t kStepsPerIteration = 4096;

// The models of a run, each built once: the larger ones take seconds and
// gigabytes. Together they keep to kCacheBytes; a model that would pass it
// first makes room by releasing those used longest ago (a model of 1.7e7
// nodes stays on its own).
constexpr std::size_t kCacheBytes = std::size_t{4} << 30;

struct CachedModel {
  std::unique_ptr<StepModel> model;
  std::size_t bytes = 0;  // held by graph and model
  std::uint64_t last_use = 0;
};

// A rough figure for the bytes of a model, before it exists: offsets, label
// counts, potentials, and a neighbour and a weight per adjacency entry.
std::size_t estimatedBytes(GraphKind kind, std::int64_t nodes, std::int32_t labels) {
  const std::int64_t degree = kind == GraphKind::kVolume ? 6 : 4;
  return static_cast<std::size_t>(nodes * (12 + 12 * degree + 8 * labels));
}

CachedModel& stepModel(GraphKind kind, std::int32_t size, std::int32_t labels, bool varied) {
  static std::map<std::tuple<GraphKind, std::int32_t, std::int32_t, bool>, CachedModel> models;
  static std::uint64_t uses = 0;
  CachedModel& slot = models[{kind, size, labels, varied}];
  slot.last_use = ++uses;
  if (slot.model) return slot;
  const std::size_t needed = estimatedBytes(kind, kindNodes(kind, size), labels);
  for (;;) {
    std::size_t held = 0;
    auto oldest = models.end();
    for (auto m = models.begin(); m != models.end(); ++m) {
      if (!m->second.model) continue;
      held += m->second.bytes;
      if (oldest == models.end() || m->second.last_use < oldest->second.last_use) oldest = m;
    }
    if (oldest == models.end() || held + needed <= kCacheBytes) break;
    oldest->second.model.reset();
  }
  const std::size_t before = liveBytes();
  slot.model = std::make_unique<StepModel>(kind, size, labels, varied);
  slot.bytes = liveBytes() - before;
  return slot;
}

PottsMRF& gridModel(std::int32_t side, std::int32_t labels, bool varied = false) {
  return stepModel(GraphKind::kGrid, side, labels, varied).model->model;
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

// A sweep first, as in a stage of a run: the records, the label cells, the
// table of pair factors and the records' potentials exist from the first
// sweep at a temperature on. Then burnIn() takes one iteration's steps.
void sweepFirst(Metropolis& sampler, std::int32_t num_nodes) {
  sampler.burning_time = std::max(num_nodes, kStepsPerIteration);
  sampler.burnIn();
  sampler.burning_time = kStepsPerIteration;
}

// -------------------------------------------------------- the class's step

// The sampler's step. Args: side, labels.
enum class Prefetch { kAsBuilt, kOff, kOn };

void stepBenchmark(benchmark::State& state, Prefetch prefetch, bool varied = false) {
  PottsMRF& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)), varied);
  LcgSource source;
  Metropolis sampler(&grid, randomStart(grid.num_nodes), source);
  if (prefetch != Prefetch::kAsBuilt) MetropolisTestPeer::setPrefetching(sampler, prefetch == Prefetch::kOn);
  sweepFirst(sampler, grid.num_nodes);
  for (auto _ : state) sampler.burnIn();
  benchmark::DoNotOptimize(sampler.state.data());
  stepCounters(state, kStepsPerIteration);
  state.counters["nodes"] = grid.num_nodes;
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

// ----------------------------------------------------- kinds of model

// The step on a model of each kind (step_models.h), from a labelling with
// every label equally likely.
struct KindCase {
  GraphKind kind;
  std::int32_t size;
  std::int32_t labels;
  bool varied;
  bool huge_pages;  // as built; else switched off before the first step
};

// Counters, in bytes per node, every allocation counted (the huge pages'
// rounding included): graph and model as held; the sampler as held after a
// first sweep; the peak of the three through that sweep (the builder's
// scratch not counted); the records and label cells alone.
void kindStepBenchmark(benchmark::State& state, const KindCase& c) {
  CachedModel& cached = stepModel(c.kind, c.size, c.labels, c.varied);
  PottsMRF& model = cached.model->model;
  const std::int32_t n = model.num_nodes;
  const Labelling start = randomLabels(n, c.labels);
  const std::size_t before = liveBytes();
  resetPeakBytes();
  LcgSource source;
  Metropolis sampler(&model, start, source);
  if (!c.huge_pages) MetropolisTestPeer::setHugePages(sampler, false);
  sweepFirst(sampler, n);
  const auto sampler_peak = static_cast<double>(peakBytes() - before);
  const auto sampler_bytes = static_cast<double>(liveBytes() - before);
  for (auto _ : state) sampler.burnIn();
  benchmark::DoNotOptimize(sampler.state.data());
  stepCounters(state, kStepsPerIteration);
  const auto model_bytes = static_cast<double>(cached.bytes);
  state.counters["nodes"] = n;
  state.counters["model_B_per_node"] = model_bytes / n;
  state.counters["sampler_B_per_node"] = sampler_bytes / n;
  state.counters["peak_B_per_node"] = (model_bytes + sampler_peak) / n;
  state.counters["step_B_per_node"] = static_cast<double>(MetropolisTestPeer::stepBytes(sampler)) / n;
}

// The literal step: the node draw scans node_probs from its start.
void BM_LinearScanStep(benchmark::State& state) {
  PottsMRF& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)));
  LcgSource source;
  Metropolis sampler(&grid, randomStart(grid.num_nodes), source);
  constexpr std::int32_t steps = 256;
  for (auto _ : state)
    for (std::int32_t s = 0; s < steps; ++s) sampler.referenceStep();
  benchmark::DoNotOptimize(sampler.state.data());
  stepCounters(state, steps);
  state.counters["nodes"] = grid.num_nodes;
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
  PottsMRF& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)));
  const Labelling start = randomStart(grid.num_nodes);

  // The baseline must do the same work: same moves as the sampler's.
  {
    FlatChain check(grid, start);
    LcgSource source;
    source.state = check.generator;
    Metropolis sampler(&grid, start, source);
    sampler.burning_time = 20000;
    sampler.burnIn();
    check.steps(20000);
    Labelling labels;
    sampler.getState(labels);
    if (check.labels() != labels || check.generator != source.state)
      state.SkipWithError("the flat chain's moves differ from the sampler's");
  }

  FlatChain chain(grid, start);
  LcgSource unused;
  chain.prefetching = MetropolisTestPeer::prefetching(Metropolis(&grid, start, unused));
  chain.steps(kStepsPerIteration);
  for (auto _ : state) chain.steps(kStepsPerIteration);
  stepCounters(state, kStepsPerIteration);
  state.counters["nodes"] = grid.num_nodes;
}

// ------------------------------------------------------ stage fixed cost

// One annealing stage without steps, as the run makes it: the tempering
// pass, the (empty) burn-in, getState, the energy, and the copy into the
// best labelling (taken at every stage here, the worst case). Per node.
void BM_StageFixedCost(benchmark::State& state) {
  PottsMRF& grid = gridModel(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)));
  const std::int32_t n = grid.num_nodes;
  LcgSource source;
  Metropolis sampler(&grid, randomStart(n), source);
  Labelling current(static_cast<std::size_t>(n)), best(static_cast<std::size_t>(n));
  double temperature = 1.0, min_energy = 0.0;
  for (auto _ : state) {
    // Every stage another temperature, so that every stage re-scales.
    temperature = temperature == 1.0 ? 1.0 + 1.0 / 64 : 1.0;
    grid.setTemperature(temperature);
    sampler.burning_time = 0;
    sampler.burnIn();
    sampler.getState(current);
    const double energy = grid.energy(current);
    min_energy = energy;
    std::copy(current.begin(), current.end(), best.begin());
  }
  grid.setTemperature(1.0);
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
    auto grid = std::make_unique<StepModel>(GraphKind::kGrid, side, labels, varied);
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
  PottsMRF& grid = gridModel(100, 2);
  SilentHostServices silent;
  std::vector<double> temp(64);
  for (std::size_t j = 0; j < temp.size(); ++j) temp[j] = 2.0 / static_cast<double>(j + 1);
  const std::vector<std::int32_t> burning_time(temp.size(), 500);
  double extra = 0.0;
  LcgSource source;
  for (auto _ : state) {
    std::size_t before = allocationCount();
    anneal(grid, temp.data(), burning_time.data(), 1, source, silent);
    const std::size_t one_stage = allocationCount() - before;
    before = allocationCount();
    anneal(grid, temp.data(), burning_time.data(), static_cast<std::int32_t>(temp.size()),
           source, silent);
    extra = static_cast<double>(allocationCount() - before) - static_cast<double>(one_stage);
  }
  grid.setTemperature(1.0);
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

// Each call of a benchmark begins with a sweep, seconds on the largest
// models: there a case runs once, and only on request (main).
constexpr std::int64_t kLargeIterations = 2000;

std::string kindCaseName(const KindCase& c) {
  std::string name = std::string("BM_KindStep/") + kindName(c.kind);
  if (c.kind != GraphKind::kRandom) name += "/side:" + std::to_string(c.size);
  name += "/nodes:" + std::to_string(kindNodes(c.kind, c.size));
  name += "/labels:" + std::to_string(c.labels);
  name += c.varied ? "/weights:varied" : "/weights:uniform";
  name += c.huge_pages ? "/huge_pages:on" : "/huge_pages:off";
  return name;
}

// In the order that builds every model once: both page settings of a
// model side by side.
[[maybe_unused]] const bool kKindsRegistered = [] {
  for (const KindSizes& kind : stepKindSizes())
    for (const std::int32_t size : kind.sizes)
      for (const std::int32_t labels : kind.labels)
        for (const bool varied : {false, true})
          for (const bool huge_pages : {true, false}) {
            const KindCase c{kind.kind, size, labels, varied, huge_pages};
            auto* b = benchmark::RegisterBenchmark(
                kindCaseName(c).c_str(), [c](benchmark::State& state) { kindStepBenchmark(state, c); });
            b->ComputeStatistics("min", minimum);
            if (kindNodes(c.kind, size) > kLargeModelNodes) b->Iterations(kLargeIterations);
          }
  return true;
}();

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

// Without a filter the cases of more than kLargeModelNodes nodes (eight digits
// after nodes:) are left out; any filter that names them runs them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string filter = benchmark::GetBenchmarkFilter();
  if (filter.empty() || filter == "all") benchmark::SetBenchmarkFilter("-/nodes:[0-9]{8,}/");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
