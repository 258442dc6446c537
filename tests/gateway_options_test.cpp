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
#include "common/thread_team.h"
#include "run/anneal.h"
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
  // The three lists run in step: lambda[i][k] is the weight of the edge from node i to adj[i][k],
  // and the length of local[i] is the number of labels node i can take.
  std::vector<std::vector<double>> adj, lambda, local;
  // One entry per stage in both. referenceRun counts the stages by temp and indexes burning_time
  // with the same number, so the two must be equally long.
  std::vector<double> temp, burning_time;
};

// Builds the five leading arguments in the order the gateway is called with. Neighbours and
// weights go in as rows, potentials as columns; options are appended after these by callModule.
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
  std::vector<double> temp, steps, energy, changed, threads;
  // Warnings, printed text and flushes in their order ("warning: ...",
  // "print: ...", "flush"); here and in `printed` the seconds of the stage
  // lines are masked.
  std::vector<std::string> shown;
  // The questions to the host's maxNumCompThreads, and the arrays that the
  // call left to the host.
  int thread_questions = 0;
  std::size_t arrays_discarded = 0;
};

// "time = 0.123 s" as "time = * s".
std::string secondsMasked(const std::string& text) {
  const std::string::size_type at = text.find(" time = ");
  if (at == std::string::npos) return text;
  const std::string::size_type end = text.find(" s\n", at);
  if (end == std::string::npos) return text;
  return text.substr(0, at) + " time = * s" + text.substr(end + 2);
}

// Copies the values out, since the arrays belong to a CallResult that is gone once callModule
// returns.
std::vector<double> rowOf(const mxArray* array) {
  const double* values = mxGetPr(array);
  return std::vector<double>(values, values + mxGetNumberOfElements(array));
}

// entry has the fixed signature of a module function and no room for a generator, so the source
// travels through this pointer. It is not owned, and must be set before each testhost::call on
// entry.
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
  outcome.warnings = result.warnings();
  for (const testhost::Event& event : result.events) {
    switch (event.kind) {
      case testhost::Event::Kind::Warning: outcome.shown.push_back("warning: " + event.text); break;
      case testhost::Event::Kind::Print:
        outcome.printed += secondsMasked(event.text);
        outcome.shown.push_back("print: " + secondsMasked(event.text));
        break;
      case testhost::Event::Kind::Eval:
        EXPECT_EQ(event.text, "drawnow;");
        outcome.shown.push_back("flush");
        break;
      case testhost::Event::Kind::Call:
        EXPECT_EQ(event.text, "maxNumCompThreads");
        ++outcome.thread_questions;
        break;
      case testhost::Event::Kind::Error: break;
    }
  }
  outcome.arrays_discarded = result.arrays_discarded;
  const mxArray* stages = result.outputs[2].get();
  outcome.temp = rowOf(testhost::field(stages, "temp"));
  outcome.steps = rowOf(testhost::field(stages, "steps"));
  outcome.energy = rowOf(testhost::field(stages, "energy"));
  outcome.changed = rowOf(testhost::field(stages, "changed"));
  outcome.threads = rowOf(testhost::field(stages, "threads"));
  return outcome;
}

// The run written out plainly, on `source`, from the random start or from
// `start` (1-based).
Outcome referenceRun(const Problem& p, potts::RandomSource& source, const std::vector<double>* start,
                     potts::Display display) {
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
  char line[1024];
  // The model's warnings since the last look, into `shown`.
  std::size_t warnings_shown = 0;
  const auto showWarnings = [&] {
    for (; warnings_shown < host.events.size(); ++warnings_shown)
      out.shown.push_back("warning: " + host.events[warnings_shown].text);
  };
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
    showWarnings();
    if (display == potts::Display::kIter) {
      std::snprintf(line, sizeof line,
                    "stage %d of %d: temp = %.4f steps = %d energy = %.4f minEnergy = %.4f time = * s\n",
                    static_cast<int>(j + 1), static_cast<int>(p.temp.size()), model.temperature,
                    static_cast<int>(steps), energy, min_energy);
      out.printed += line;
      out.shown.push_back("print: " + std::string(line));
      out.shown.push_back("flush");
    }
  }
  const auto print = [&](const char* text) {
    out.printed += text;
    out.shown.push_back("print: " + std::string(text));
  };
  if (display != potts::Display::kOff) {
    if (!p.temp.empty() && energy > min_energy) {
      std::snprintf(line, sizeof line, "minEnergy = %.4f currEnergy = %.4f\n", min_energy, energy);
      print(line);
    }
    std::snprintf(line, sizeof line, "energy found: %.4f\n", min_energy);
    print(line);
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
  EXPECT_EQ(call.shown, reference.shown);
}

// Eight nodes on a ring with three labels; a schedule that visits a
// clamped temperature, a negative and a fractional count, and comes back.
Problem ring() {
  Problem p;
  // Edge {i, i + 1} weighs 0.4, 0.5 or 0.6, at both its ends.
  const auto weight = [](int i) { return 0.4 + 0.1 * ((i + 8) % 8 % 3); };
  for (int i = 0; i < 8; ++i) {
    p.adj.push_back({double((i + 7) % 8 + 1), double((i + 1) % 8 + 1)});
    // The same order as the neighbours above: first the edge to the previous node, then the edge
    // to the next. Node 0 gets weight(7) = 0.5 and weight(0) = 0.4, and node 7 ends with the same
    // weight(7).
    p.lambda.push_back({weight((i + 7) % 8), weight(i)});
    p.local.push_back({1.0 + i % 2, 1.5, 2.0 - 0.25 * (i % 3)});
  }
  // Paired with the counts below, this gives stages of 40, 25, 30, 0, 0 and 60 steps. Ending on a
  // warmer stage lets the last energy lie above the minimum.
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
    // i is 0-based and the entries are 1-based, so the previous node is i and the next is i + 2:
    // for i = 5 the list is {5, 7}. The previous node comes first, which the weight loop below
    // relies on.
    if (i > 0) adj.push_back(i);
    if (i + 1 < n) adj.push_back(i + 2);
    // Both entries begin as the node's own weight, and the loop below overwrites entry 0. Node 1
    // starts with 0.6 twice and ends with 0.5, taken from node 0, and 0.6.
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
    expectSame(call, referenceRun(problem, source, nullptr, potts::Display::kOn));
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
    expectSame(call, referenceRun(problem, source, &start, potts::Display::kOn));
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
    expectSame(call, referenceRun(problem, source, &start, potts::Display::kOff));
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
    expectSame(call, referenceRun(hot, source, &cold.best, potts::Display::kOn));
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
    expectSame(call, referenceRun(none, source, &start, potts::Display::kOn));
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
  expectSame(call, referenceRun(problem, source, nullptr, potts::Display::kOff));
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
  // One generator serves all three calls: the unseeded one must find it still in its fresh state,
  // and the last must not notice that the unseeded one moved it.
  const Outcome first = callModule(problem, cells(text("Seed"), number(5)), generator);
  const Outcome unseeded_after = callModule(problem, {}, generator);
  const Outcome again = callModule(problem, cells(text("Seed"), number(5)), generator);
  expectSame(unseeded_after, unseeded);
  expectSame(again, first);
  EXPECT_NE(first.best, unseeded.best);
}

// A grid large enough, and stages long enough, for several threads to pay.
Problem largeGrid(int side = 200) {
  Problem p;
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

// The same problem with its nodes numbered at random (node i becomes
// to[i]): its lists, weights and potentials move with the nodes.
Problem numberedAtRandom(const Problem& p) {
  const std::size_t n = p.adj.size();
  std::vector<std::size_t> to(n);
  for (std::size_t i = 0; i < n; ++i) to[i] = i;
  potts::LcgSource random;
  random.state = 4321;
  for (std::size_t k = n; k > 1; --k)
    std::swap(to[k - 1], to[(static_cast<std::size_t>(random.next()) * 32768 + random.next()) % k]);
  Problem q = p;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> adj;
    for (const double j : p.adj[i]) adj.push_back(static_cast<double>(to[static_cast<std::size_t>(j) - 1] + 1));
    q.adj[to[i]] = adj;
    q.lambda[to[i]] = p.lambda[i];
    q.local[to[i]] = p.local[i];
  }
  return q;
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

// On a grid large enough for the stage ends to be shared out too, the
// threads allocate nothing: their arrays are made on the calling thread.
TEST(GatewayOptions, ThreadsAllocateNothingOnTheirOwn) {
  // Numbered at random too: the threads then run in an order of the graph,
  // the module's arrays moved into it on the team.
  const Problem rows = largeGrid(400);
  for (const Problem& problem : {rows, numberedAtRandom(rows)}) {
    potts::LcgSource one_generator;
    const Outcome one = callModule(problem, cells(text("Threads"), number(1)), one_generator);
    potts::LcgSource generator;
    const long long allocations_before = allocationsOffTheTestThread();
    const Outcome call = callModule(problem, cells(text("Threads"), number(4)), generator);
    EXPECT_EQ(allocationsOffTheTestThread(), allocations_before) << "blocks allocated on the workers";
    expectSame(call, one);
  }
}

TEST(GatewayOptions, TheStageRecordIsAStructOfFiveRows) {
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
    EXPECT_EQ(record->field_names, (std::vector<std::string>{"temp", "steps", "energy", "changed", "threads"}));
    for (const char* name : {"temp", "steps", "energy", "changed", "threads"}) {
      const mxArray* row = testhost::field(record, name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(mxGetClassID(row), mxDOUBLE_CLASS) << name;
      EXPECT_EQ(mxGetDimensions(row)[0], mwSize(1)) << name;
      EXPECT_EQ(mxGetDimensions(row)[1], static_cast<mwSize>(stages)) << name;
    }
  }
}

// What the stand-in host's maxNumCompThreads answers while one lives.
class HostThreads {
 public:
  explicit HostThreads(testhost::HostAnswer answer) { testhost::setComputationalThreadsAnswer(answer); }
  ~HostThreads() { testhost::setComputationalThreadsAnswer(nullptr); }
  HostThreads(const HostThreads&) = delete;
  HostThreads& operator=(const HostThreads&) = delete;
};

struct HostAnswerCase {
  const char* name;
  testhost::HostAnswer answer;  // null: the host has no such function
  // The most threads a stage may take: the answer's count, within the
  // cores (0); 1 for an answer that is no count. Below it the run follows
  // the machine's load.
  double most_threads;
};

TEST(GatewayOptions, WithoutThreadsACallTakesTheHostsCountAndMakesTheCallOfOneThread) {
  const Problem problem = largeGrid();
  const HostAnswerCase cases[] = {
      {"4", [] { return testhost::scalar(4); }, 4},
      {"2.7", [] { return testhost::scalar(2.7); }, 2},
      {"1000: the cores the process may use", [] { return testhost::scalar(1000); }, 0},
      {"1", [] { return testhost::scalar(1); }, 1},
      {"no such function", nullptr, 1},
      {"0", [] { return testhost::scalar(0); }, 1},
      {"-3", [] { return testhost::scalar(-3); }, 1},
      {"NaN", [] { return testhost::scalar(std::nan("")); }, 1},
      {"an int32 4", [] { return testhost::numeric(mxINT32_CLASS, {1, 1}, {4}); }, 1},
      {"a row of two", [] { return testhost::rowVector({4, 4}); }, 1},
      {"empty", [] { return testhost::doubles({0, 0}, {}); }, 1},
      {"text", [] { return testhost::chars("4"); }, 1},
  };
  for (const bool seeded : {false, true}) {
    SCOPED_TRACE(seeded ? "seeded" : "the module's generator");
    const auto options = [&](std::vector<Array> list) {
      if (seeded) {
        list.push_back(text("Seed"));
        list.push_back(number(42));
      }
      return list;
    };
    const HostThreads asked_nothing([] { return testhost::scalar(8); });
    potts::LcgSource one_generator;
    const Outcome one = callModule(problem, options(cells(text("Threads"), number(1))), one_generator);
    // An explicit count is not asked of the host.
    EXPECT_EQ(one.thread_questions, 0);
    EXPECT_EQ(one.threads, std::vector<double>(problem.temp.size(), 1.0));
    const double cores = std::min(potts::ThreadTeam::coresAvailable(), potts::kMostThreads);
    for (const HostAnswerCase& c : cases) {
      SCOPED_TRACE(c.name);
      const double most = c.most_threads == 0 ? cores : std::min(c.most_threads, cores);
      const HostThreads answer(c.answer);
      potts::LcgSource generator;
      const Outcome call = callModule(problem, options({}), generator);
      expectSame(call, one);
      EXPECT_EQ(generator.state, one_generator.state);
      EXPECT_EQ(call.thread_questions, 1);
      // The answer, and the exception object of a failed question, are
      // released within the call.
      EXPECT_EQ(call.arrays_discarded, 0u);
      for (const double threads : call.threads) {
        EXPECT_GE(threads, 1.0);
        EXPECT_LE(threads, most);
      }
      // The stage of 1000 steps is too short for threads.
      EXPECT_EQ(call.threads[2], 1.0);
    }
  }
}

TEST(GatewayOptions, ACallWithoutStepsAsksNoThreadsAndStartsNone) {
  const HostThreads answer([] { return testhost::scalar(8); });
  Problem problem = largeGrid();
  const struct {
    const char* name;
    std::vector<double> temp, burning_time;
  } schedules[] = {{"empty", {}, {}}, {"no steps", {1.0, 0.5}, {0, -5}}};
  for (const auto& schedule : schedules) {
    SCOPED_TRACE(schedule.name);
    problem.temp = schedule.temp;
    problem.burning_time = schedule.burning_time;
    potts::LcgSource generator;
    const Outcome call = callModule(problem, {}, generator);
    EXPECT_EQ(call.thread_questions, 0);
    EXPECT_EQ(call.threads, std::vector<double>(schedule.temp.size(), 1.0));
    potts::LcgSource source;
    expectSame(call, referenceRun(problem, source, nullptr, potts::Display::kOn));
  }
}

TEST(GatewayOptions, DisplayIterPrintsAndFlushesALineAsEachStageEnds) {
  const Problem problem = ring();
  for (const char* iter : {"iter", "ITER"}) {
    SCOPED_TRACE(iter);
    potts::LcgSource module_generator;
    const Outcome call = callModule(problem, cells(text("Display"), text(iter)), module_generator);
    potts::LcgSource source;
    const Outcome reference = referenceRun(problem, source, nullptr, potts::Display::kIter);
    expectSame(call, reference);
    ASSERT_GE(call.shown.size(), 3u);
    EXPECT_EQ(call.shown[0].rfind("print: stage 1 of 6: temp = 3.0000 steps = 40 energy = ", 0), 0u);
    EXPECT_EQ(call.shown[1], "flush");
  }
  {
    // The seconds: since the call began, never going back.
    potts::LcgSource generator;
    std::vector<Array> inputs = argumentsOf(problem);
    inputs.push_back(text("Display"));
    inputs.push_back(text("iter"));
    std::vector<const mxArray*> pointers;
    for (const Array& input : inputs) pointers.push_back(input.get());
    module_source = &generator;
    const testhost::CallResult result = testhost::call(entry, 1, pointers);
    ASSERT_FALSE(result.failed()) << result.error;
    double last = 0.0;
    int lines = 0;
    for (const testhost::Event& event : result.events) {
      if (event.kind != testhost::Event::Kind::Print || event.text.rfind("stage ", 0) != 0) continue;
      const std::string::size_type at = event.text.find(" time = ");
      ASSERT_NE(at, std::string::npos) << event.text;
      const double seconds = std::stod(event.text.substr(at + 8));
      EXPECT_GE(seconds, last);
      EXPECT_LT(seconds, 60.0);
      last = seconds;
      ++lines;
    }
    EXPECT_EQ(lines, 6);
  }
  {
    // An empty schedule: the end lines alone.
    Problem none = ring();
    none.temp.clear();
    none.burning_time.clear();
    potts::LcgSource module_generator;
    const Outcome call = callModule(none, cells(text("Display"), text("iter")), module_generator);
    potts::LcgSource source;
    expectSame(call, referenceRun(none, source, nullptr, potts::Display::kOn));
  }
}

}  // namespace
