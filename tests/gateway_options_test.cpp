// The options of pottsAnneal through the in-process host, each call held to
// a plain chain written out here: the random start or the given one, the
// plain step (referenceStep) stage by stage on a source of its own, the
// stage ends and the printed lines. Labels, min_energy, the printed text,
// the warnings and the whole stage record must be the same, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/random_source.h"
#include "hosts/mex/mex_gateway.h"
#include "inference/Metropolis.h"
#include "model/PottsMRF.h"
#include "tests/testhost/host_state.h"
#include "tests/testhost/testhost.h"
#include "recording_host_services.h"

// Blocks allocated, since the start, on threads other than the tests' own
// (gateway_test.cpp's operator new counts them).
long long allocationsOffTheTestThread();

namespace {

using testhost::Array;
using testhost::cells;
using testhost::columnVector;
using testhost::rowCell;
using testhost::rowVector;

// A model and schedule as plain numbers: 1-based neighbour lists, a weight
// per entry, potentials per value.
struct Problem {
  std::vector<std::vector<double>> adj, lambda, local;
  std::vector<double> temp, burning_time;
};

std::vector<Array> argumentsOf(const Problem& p) {
  std::vector<Array> adj, lambda, local;
  for (std::size_t i = 0; i < p.adj.size(); ++i) {
    adj.push_back(rowVector(p.adj[i]));
    lambda.push_back(rowVector(p.lambda[i]));
    local.push_back(columnVector(p.local[i]));
  }
  return cells(rowCell(std::move(adj)), rowCell(std::move(lambda)), rowCell(std::move(local)),
               rowVector(p.temp), rowVector(p.burning_time));
}

struct Outcome {
  std::vector<double> best;
  double min_energy = 0.0;
  std::string printed;
  std::vector<std::string> warnings;
  std::vector<double> temp, steps, energy, changed;
};

std::vector<double> rowOf(const mxArray* array) {
  const double* values = mxGetPr(array);
  return std::vector<double>(values, values + mxGetNumberOfElements(array));
}

potts::RandomSource* module_source = nullptr;
void entry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  potts::pottsAnnealGateway(nlhs, plhs, nrhs, prhs, *module_source);
}

// A call with three outputs and the given options, the module's generator
// being `source`.
Outcome callModule(const Problem& p, std::vector<Array> options, potts::RandomSource& source) {
  std::vector<Array> inputs = argumentsOf(p);
  for (Array& option : options) inputs.push_back(std::move(option));
  std::vector<const mxArray*> pointers;
  for (const Array& input : inputs) pointers.push_back(input.get());
  module_source = &source;
  const testhost::CallResult result = testhost::call(entry, 3, pointers);
  Outcome outcome;
  if (result.failed()) {
    ADD_FAILURE() << result.error;
    return outcome;
  }
  outcome.best = rowOf(result.outputs[0].get());
  outcome.min_energy = *mxGetPr(result.outputs[1].get());
  outcome.printed = result.printed();
  outcome.warnings = result.warnings();
  const mxArray* stages = result.outputs[2].get();
  outcome.temp = rowOf(testhost::field(stages, "temp"));
  outcome.steps = rowOf(testhost::field(stages, "steps"));
  outcome.energy = rowOf(testhost::field(stages, "energy"));
  outcome.changed = rowOf(testhost::field(stages, "changed"));
  return outcome;
}

// The run written out plainly, on `source`, from the random start or from
// `start` (1-based).
Outcome referenceRun(const Problem& p, potts::RandomSource& source, const std::vector<double>* start,
                     bool display) {
  std::vector<std::vector<std::int32_t>> rows;
  for (const auto& list : p.adj) {
    rows.emplace_back();
    for (const double j : list) rows.back().push_back(static_cast<std::int32_t>(j) - 1);
  }
  potts::AdjacencyList adj = potts::AdjacencyList::fromRows(rows);
  potts::RecordingHostServices host;
  potts::PottsMRF model(&adj, host);
  const std::int32_t n = model.num_nodes;
  for (std::int32_t i = 0; i < n; ++i) model.num_values[i] = static_cast<std::int32_t>(p.local[i].size());
  model.initLocal();
  model.initLambda();
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t v = 0; v < model.local[i].size(); ++v) model.local[i][v] = p.local[i][v];
    for (std::int32_t k = 0; k < model.lambda[i].size(); ++k) model.lambda[i][k] = p.lambda[i][k];
  }

  Outcome out;
  potts::Labelling labels(static_cast<std::size_t>(n));
  double min_energy = std::numeric_limits<double>::max();
  if (start != nullptr) {
    for (std::int32_t i = 0; i < n; ++i) labels[i] = static_cast<std::int32_t>((*start)[i]) - 1;
    min_energy = model.energy(labels);
  } else {
    for (std::int32_t i = 0; i < n; ++i)
      labels[i] = source.uniformDraw() > 0.5 && model.num_values[i] > 1 ? 1 : 0;
  }
  potts::Labelling best = labels;
  potts::Metropolis chain(&model, labels, source);
  potts::Labelling before, after;
  double energy = 0.0;
  for (std::size_t j = 0; j < p.temp.size(); ++j) {
    model.setTemperature(p.temp[j]);
    const double steps = std::max(std::trunc(p.burning_time[j]), 0.0);
    double changed = 0;
    for (double s = 0; s < steps; ++s) {
      chain.getState(before);
      chain.referenceStep();
      chain.getState(after);
      changed += before != after;
    }
    chain.getState(after);
    energy = model.energy(after);
    out.temp.push_back(model.temperature);
    out.steps.push_back(steps);
    out.energy.push_back(energy);
    out.changed.push_back(changed);
    if (min_energy > energy) {
      min_energy = energy;
      best = after;
    }
  }
  char line[1024];
  if (display) {
    if (!p.temp.empty() && energy > min_energy) {
      std::snprintf(line, sizeof line, "minEnergy = %.4f currEnergy = %.4f\n", min_energy, energy);
      out.printed += line;
    }
    std::snprintf(line, sizeof line, "energy found: %.4f\n", min_energy);
    out.printed += line;
  }
  for (const std::int32_t label : best) out.best.push_back(label + 1.0);
  out.min_energy = min_energy;
  out.warnings = host.warnings();
  return out;
}

void expectSame(const Outcome& call, const Outcome& reference) {
  EXPECT_EQ(call.best, reference.best);
  EXPECT_EQ(call.min_energy, reference.min_energy);
  EXPECT_EQ(call.printed, reference.printed);
  EXPECT_EQ(call.warnings, reference.warnings);
  EXPECT_EQ(call.temp, reference.temp);
  EXPECT_EQ(call.steps, reference.steps);
  EXPECT_EQ(call.energy, reference.energy);
  EXPECT_EQ(call.changed, reference.changed);
}

// Eight nodes on a ring with three labels; a schedule that visits a
// clamped temperature, a negative and a fractional count, and comes back.
Problem ring() {
  Problem p;
  // Edge {i, i + 1} weighs 0.4, 0.5 or 0.6, at both its ends.
  const auto weight = [](int i) { return 0.4 + 0.1 * ((i + 8) % 8 % 3); };
  for (int i = 0; i < 8; ++i) {
    p.adj.push_back({double((i + 7) % 8 + 1), double((i + 1) % 8 + 1)});
    p.lambda.push_back({weight((i + 7) % 8), weight(i)});
    p.local.push_back({1.0 + i % 2, 1.5, 2.0 - 0.25 * (i % 3)});
  }
  p.temp = {3, 1.5, 0.001, 0.5, 0.5, 2};
  p.burning_time = {40, 25.9, 30, -4, 0, 60};
  return p;
}

// A path of more nodes than one generator value can tell apart, so that a
// step draws its node from two values; three labels at the ends.
Problem longPath() {
  Problem p;
  const int n = 33000;
  for (int i = 0; i < n; ++i) {
    std::vector<double> adj;
    if (i > 0) adj.push_back(i);
    if (i + 1 < n) adj.push_back(i + 2);
    p.lambda.push_back(std::vector<double>(adj.size(), 0.5 + (i % 5) * 0.1));
    p.adj.push_back(adj);
    p.local.push_back(i == 0 || i == n - 1 ? std::vector<double>{1.0, 2.0, 0.5}
                                           : std::vector<double>{1.0 + (i % 3), 2.0});
  }
  // An edge's weight is its lower end's entry in both lists.
  for (int i = 1; i < n; ++i) p.lambda[i][0] = p.lambda[i - 1].back();
  p.temp = {1.0, 0.3};
  p.burning_time = {700, 500};
  return p;
}

Array text(const std::string& s) { return testhost::chars(s); }
Array number(double value) { return testhost::scalar(value); }
Array uint32Seed(double value) { return testhost::numeric(mxUINT32_CLASS, {1, 1}, {value}); }

potts::LcgSource seededAt(std::uint32_t seed) {
  potts::LcgSource source;
  source.state = seed;
  return source;
}

TEST(GatewayOptions, ASeededCallIsThePlainChainFromItsSeed) {
  const Problem problem = ring();
  for (const double seed : {0.0, 1.0, 7.0, 2147483648.0, 4294967295.0}) {
    SCOPED_TRACE(seed);
    potts::LcgSource module_generator;
    const Outcome call = callModule(problem, cells(text("Seed"), uint32Seed(seed)), module_generator);
    potts::LcgSource source = seededAt(static_cast<std::uint32_t>(seed));
    expectSame(call, referenceRun(problem, source, nullptr, true));
    // The module's own generator is neither read nor moved.
    EXPECT_EQ(module_generator.state, 1u);
  }
}

TEST(GatewayOptions, AStartReplacesTheRandomStartAndIsNeverLost) {
  const Problem problem = ring();
  const std::vector<double> start = {1, 2, 3, 3, 2, 1, 1, 2};
  {
    // Unseeded: the module's generator gives the steps' values only.
    potts::LcgSource module_generator;
    const Outcome call = callModule(
        problem, cells(text("InitialLabels"), columnVector(start)), module_generator);
    potts::LcgSource source;
    expectSame(call, referenceRun(problem, source, &start, true));
    EXPECT_EQ(module_generator.state, source.state);
  }
  {
    // Seeded and silent, names in any case.
    potts::LcgSource module_generator;
    const Outcome call = callModule(problem,
                                    cells(text("display"), text("OFF"), text("initiallabels"),
                                          rowVector(start), text("SEED"), number(3)),
                                    module_generator);
    potts::LcgSource source = seededAt(3);
    expectSame(call, referenceRun(problem, source, &start, false));
    EXPECT_EQ(call.printed, "");
  }
  {
    // A good start that a hot stage does not beat: it is the result, with
    // its energy.
    potts::LcgSource generator;
    const Outcome cold = callModule(problem, cells(text("Seed"), number(2)), generator);
    Problem hot = ring();
    hot.temp = {50};
    hot.burning_time = {200};
    const Outcome call = callModule(
        hot, cells(text("InitialLabels"), rowVector(cold.best), text("Seed"), number(9)), generator);
    potts::LcgSource source = seededAt(9);
    expectSame(call, referenceRun(hot, source, &cold.best, true));
    EXPECT_EQ(call.best, cold.best);
    // Taken at temperature 1, not at the stage's: equal up to rounding.
    EXPECT_DOUBLE_EQ(call.min_energy, cold.min_energy);
    EXPECT_LT(call.min_energy, call.energy.back());
  }
  {
    // An empty schedule: the start and its energy, no draw at all.
    Problem none = ring();
    none.temp.clear();
    none.burning_time.clear();
    potts::LcgSource module_generator;
    const Outcome call = callModule(none, cells(text("InitialLabels"), rowVector(start)), module_generator);
    potts::LcgSource source;
    expectSame(call, referenceRun(none, source, &start, true));
    EXPECT_EQ(module_generator.state, 1u);
    EXPECT_TRUE(call.temp.empty());
  }
}

TEST(GatewayOptions, TwoValuesANodeOnALargeModel) {
  const Problem problem = longPath();
  potts::LcgSource module_generator;
  const Outcome call = callModule(problem, cells(text("Seed"), number(11), text("Display"), text("off")),
                                  module_generator);
  potts::LcgSource source = seededAt(11);
  expectSame(call, referenceRun(problem, source, nullptr, false));
  EXPECT_GT(call.changed[0], 0.0);
}

TEST(GatewayOptions, SeedOneIsAFreshModuleAndSeededCallsRepeat) {
  const Problem problem = ring();
  potts::LcgSource fresh;
  const Outcome unseeded = callModule(problem, {}, fresh);
  potts::LcgSource module_generator;
  const Outcome one = callModule(problem, cells(text("Seed"), number(1)), module_generator);
  expectSame(one, unseeded);
  // Seeded calls in between change nothing of the unseeded sequence.
  potts::LcgSource generator;
  const Outcome first = callModule(problem, cells(text("Seed"), number(5)), generator);
  const Outcome unseeded_after = callModule(problem, {}, generator);
  const Outcome again = callModule(problem, cells(text("Seed"), number(5)), generator);
  expectSame(unseeded_after, unseeded);
  expectSame(again, first);
  EXPECT_NE(first.best, unseeded.best);
}

// A grid large enough, and stages long enough, for several threads to pay.
Problem largeGrid() {
  Problem p;
  const int side = 200;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      std::vector<double> adj;
      if (r > 0) adj.push_back((r - 1) * side + c + 1);
      if (c > 0) adj.push_back(r * side + c);
      if (c + 1 < side) adj.push_back(r * side + c + 2);
      if (r + 1 < side) adj.push_back((r + 1) * side + c + 1);
      std::vector<double> weights;
      for (const double j : adj) {
        const int lo = std::min(r * side + c, static_cast<int>(j) - 1), hi = std::max(r * side + c, static_cast<int>(j) - 1);
        weights.push_back(0.4 + ((lo * 7 + hi * 3) % 5) * 0.2);
      }
      p.adj.push_back(adj);
      p.lambda.push_back(weights);
      const int favoured = (r / 50 + c / 50) % 3;
      std::vector<double> local;
      for (int v = 0; v < 3; ++v) local.push_back(v == favoured ? 0.6 : 0.2 + 0.01 * ((r * 13 + c * 7 + v) % 9));
      p.local.push_back(local);
    }
  }
  p.temp = {2.0, 0.8, 0.001, 0.3};
  p.burning_time = {400000, 300000, 1000, 350000};
  return p;
}

TEST(GatewayOptions, ThreadsMakeTheCallOfOneThread) {
  const Problem problem = largeGrid();
  for (const bool seeded : {false, true}) {
    SCOPED_TRACE(seeded ? "seeded" : "the module's generator");
    const auto options = [&](double threads) {
      std::vector<Array> list = cells(text("Threads"), number(threads));
      if (seeded) {
        list.push_back(text("Seed"));
        list.push_back(number(99));
      }
      return list;
    };
    potts::LcgSource one_generator;
    const Outcome one = callModule(problem, options(1), one_generator);
    // Any whole count, past 2^53 too, is taken.
    for (const double threads : {2.0, 3.0, 4.0, 8.0, 16.0, 0.0, 9007199254740994.0, 1e300}) {
      SCOPED_TRACE(threads);
      potts::LcgSource generator;
      const long long allocations_before = allocationsOffTheTestThread();
      expectSame(callModule(problem, options(threads), generator), one);
      EXPECT_EQ(generator.state, one_generator.state);
      // The threads' arrays are made on the calling thread: a thread that
      // allocates takes an arena of the C library's, kept after the call.
      EXPECT_EQ(allocationsOffTheTestThread(), allocations_before) << "blocks allocated on the workers";
    }
  }
}

TEST(GatewayOptions, TheStageRecordIsAStructOfFourRows) {
  Problem problem = ring();
  for (const std::size_t stages : {std::size_t{0}, std::size_t{6}}) {
    SCOPED_TRACE(stages);
    problem.temp.resize(stages);
    problem.burning_time.resize(stages);
    std::vector<Array> inputs = argumentsOf(problem);
    std::vector<const mxArray*> pointers;
    for (const Array& input : inputs) pointers.push_back(input.get());
    potts::LcgSource generator;
    module_source = &generator;
    const testhost::CallResult result = testhost::call(entry, 3, pointers);
    ASSERT_FALSE(result.failed()) << result.error;
    EXPECT_EQ(result.arrays_discarded, 0u);
    const mxArray* record = result.outputs[2].get();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(mxGetClassID(record), mxSTRUCT_CLASS);
    EXPECT_EQ(mxGetNumberOfElements(record), 1u);
    EXPECT_EQ(record->field_names, (std::vector<std::string>{"temp", "steps", "energy", "changed"}));
    for (const char* name : {"temp", "steps", "energy", "changed"}) {
      const mxArray* row = testhost::field(record, name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(mxGetClassID(row), mxDOUBLE_CLASS) << name;
      EXPECT_EQ(mxGetDimensions(row)[0], mwSize(1)) << name;
      EXPECT_EQ(mxGetDimensions(row)[1], static_cast<mwSize>(stages)) << name;
    }
  }
}

}  // namespace
