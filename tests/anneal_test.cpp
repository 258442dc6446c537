#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/host_services.h"
#include "inference/Metropolis.h"
#include "model/PottsMRF.h"
#include "recording_host_services.h"
#include "run/anneal.h"
#include "scripted_source.h"
#include "test_models.h"

namespace potts {
namespace {

using testing::TestModel;

const double kLargest = std::numeric_limits<double>::max();
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// "%.4f" of the largest finite double: its 309 integer digits.
const std::string kLargestPrinted =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
    "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
    "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
    "168738177180919299881250404026184124858368.0000";

// A model whose stage energies are scripted. Its pair terms are all 1.0, so
// every proposal is accepted and the chain wanders; energy() keeps a copy of
// every labelling it is asked about, in order, and setTemperature every
// temperature.
class ScriptedEnergyMRF final : public MRF {
 public:
  ScriptedEnergyMRF(const AdjacencyList* adj, std::vector<double> energies)
      : MRF(adj), energies(std::move(energies)) {
    num_values.assign(static_cast<std::size_t>(num_nodes), 2);
    initLocal();
  }
  double pairPotential(std::int32_t, std::int32_t, std::int32_t, std::int32_t) const override {
    return 1.0;
  }
  double pairEnergy(std::int32_t, std::int32_t, std::int32_t, std::int32_t) const override {
    return 0.0;
  }
  void setTemperature(double T) override {
    temperatures.push_back(T);
    temperature = T;
  }
  double energy(const Labelling& x) const override {
    evaluated.push_back(x);
    return energies.at(evaluated.size() - 1);
  }
  bool hasPairPotentials() const override { return true; }

  std::vector<double> energies;
  std::vector<double> temperatures;
  mutable std::vector<Labelling> evaluated;
};

struct StageCase {
  std::vector<double> energies;
  std::int32_t best_stage;  // -1: the start
  double min_energy;
  std::string printed;
};

TEST(Anneal, StageRulesTiesNaNAndInfinities) {
  const std::vector<StageCase> cases = {
      {{5, 3, 4}, 1, 3, "minEnergy = 3.0000 currEnergy = 4.0000\nenergy found: 3.0000\n"},
      {{5, 3, 3}, 1, 3, "energy found: 3.0000\n"},
      {{5, 4, 3}, 2, 3, "energy found: 3.0000\n"},
      {{2.5, 7}, 0, 2.5, "minEnergy = 2.5000 currEnergy = 7.0000\nenergy found: 2.5000\n"},
      {{kInf, kInf}, -1, kLargest,
       "minEnergy = " + kLargestPrinted + " currEnergy = inf\nenergy found: " + kLargestPrinted +
           "\n"},
      {{kLargest}, -1, kLargest, "energy found: " + kLargestPrinted + "\n"},
      {{5, kNaN}, 0, 5, "energy found: 5.0000\n"},
      {{3, 5, kNaN}, 0, 3, "energy found: 3.0000\n"},
      {{kNaN, 5}, 1, 5, "energy found: 5.0000\n"},
      {{-kInf, -5}, 0, -kInf, "minEnergy = -inf currEnergy = -5.0000\nenergy found: -inf\n"},
      {{4, -kInf, -kInf}, 1, -kInf, "energy found: -inf\n"},
  };
  const AdjacencyList adj = AdjacencyList::fromRows(testing::isolatedNodes(5));
  for (const auto& c : cases) {
    std::string name;
    for (const double e : c.energies) name += std::to_string(e) + " ";
    ScriptedEnergyMRF model(&adj, c.energies);
    const auto stages = static_cast<std::int32_t>(c.energies.size());
    std::vector<double> temp;
    for (std::int32_t j = 0; j < stages; ++j) temp.push_back(1.0 / (j + 1));
    // An odd count flips an odd number of labels: every stage differs from
    // the one before.
    const std::vector<std::int32_t> burning_time(c.energies.size(), 21);

    RecordingHostServices host;
    ScriptedSource start({32767, 0, 32767, 0, 0});  // then the generator's own
    const AnnealResult result =
        anneal(model, temp.data(), burning_time.data(), stages, start, host);

    EXPECT_EQ(start.draws(), 5u + 3u * 21u * c.energies.size()) << name;
    EXPECT_EQ(model.temperatures, temp) << name;
    ASSERT_EQ(model.evaluated.size(), c.energies.size()) << name;
    // The stages' labellings differ from each other and from the start, so
    // that the best one is told apart.
    const Labelling start_labelling = {1, 0, 1, 0, 0};
    std::vector<Labelling> seen = {start_labelling};
    for (const Labelling& x : model.evaluated) {
      ASSERT_EQ(std::count(seen.begin(), seen.end(), x), 0) << name;
      seen.push_back(x);
    }
    EXPECT_EQ(result.best, c.best_stage < 0 ? start_labelling : model.evaluated[c.best_stage])
        << name;
    EXPECT_EQ(result.min_energy, c.min_energy) << name;
    EXPECT_EQ(host.printed(), c.printed) << name;
    EXPECT_TRUE(host.warnings().empty()) << name;
  }
}

TEST(Anneal, EmptyScheduleDrawsTheStartAndPrintsTheStartValue) {
  TestModel m(testing::pathNeighbours(5), {2, 2, 5, 1, 2});
  RecordingHostServices host;
  // Above one half gives 1: 16383 / 32767 is below, 16384 / 32767 above. A
  // node of five values starts at 0 or 1 like any other; the node of one
  // value starts at 0, its draw still taken.
  ScriptedSource script({0, 32767, 32767, 32767, 16384, 16383});
  const AnnealResult result = anneal(m.model, nullptr, nullptr, 0, script, host);
  EXPECT_EQ(script.draws(), 5u);
  EXPECT_EQ(script.remaining(), 1u);
  EXPECT_EQ(result.best, (Labelling{0, 1, 1, 0, 1}));
  EXPECT_EQ(result.min_energy, kLargest);
  EXPECT_EQ(m.model.temperature, 1.0);
  EXPECT_EQ(host.printed(), "energy found: " + kLargestPrinted + "\n");
  EXPECT_EQ(kLargestPrinted.size(), 314u);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].kind, RecordingHostServices::Kind::Print);

  // A negative length is an empty schedule too.
  host.clear();
  ScriptedSource start({0, 0, 0, 0, 0});
  anneal(m.model, nullptr, nullptr, -2, start, host);
  EXPECT_EQ(host.printed(), "energy found: " + kLargestPrinted + "\n");
}

TEST(Anneal, StageWithoutStepsEvaluatesTheStart) {
  TestModel m(testing::gridNeighbours(3, 2), {2, 2, 3, 2, 2, 2}, 0.7);
  m.varyPotentials();
  RecordingHostServices host;
  const double temp[] = {2.0};
  const std::int32_t burning_time[] = {0};
  ScriptedSource script({0, 32767, 32767, 0, 32767, 0});
  const AnnealResult result = anneal(m.model, temp, burning_time, 1, script, host);
  EXPECT_EQ(script.draws(), 6u);
  const Labelling start = {0, 1, 1, 0, 1, 0};
  EXPECT_EQ(result.best, start);
  EXPECT_NEAR(result.min_energy, m.model.energy(start), 1e-12);
  EXPECT_EQ(m.model.temperature, 2.0);
  char expected[64];
  std::snprintf(expected, sizeof expected, "energy found: %.4f\n", result.min_energy);
  EXPECT_EQ(host.printed(), expected);
}

// Stages without steps, in a run of none: each ends on the start, at its
// temperature, the random start's draws or a given start's none taken.
TEST(Anneal, StagesOfARunWithoutStepsEndOnTheStart) {
  const AdjacencyList adj = AdjacencyList::fromRows(testing::pathNeighbours(4));
  const double temp[] = {2.0, 0.5, 1.0};
  const std::int32_t burning_time[] = {0, -7, 0};
  const Labelling given = {1, 0, 0, 1};
  for (const bool random_start : {true, false}) {
    SCOPED_TRACE(random_start ? "random start" : "given start");
    ScriptedEnergyMRF model(&adj, {3.0, 1.0, 2.0, 5.0});
    RecordingHostServices host;
    ScriptedSource script({0, 32767, 32767, 0});
    AnnealOptions options;
    if (!random_start) options.start = &given;
    const AnnealResult result = anneal(model, temp, burning_time, 3, script, host, options);
    const Labelling start = random_start ? Labelling{0, 1, 1, 0} : given;
    EXPECT_EQ(script.draws(), random_start ? 4u : 0u);
    // The given start's energy is taken first.
    const std::vector<Labelling> stage_ends(3, start);
    EXPECT_EQ(std::vector<Labelling>(model.evaluated.end() - 3, model.evaluated.end()), stage_ends);
    EXPECT_EQ(model.temperatures, (std::vector<double>{2.0, 0.5, 1.0}));
    EXPECT_EQ(result.best, start);
    ASSERT_EQ(result.stages.size(), 3u);
    for (const StageRecord& stage : result.stages) {
      EXPECT_EQ(stage.steps, 0);
      EXPECT_EQ(stage.changed, 0u);
      EXPECT_EQ(stage.threads, 1);
    }
  }
}

TEST(Anneal, TemperatureBelowTheFloorWarnsForThatStage) {
  TestModel m(testing::pathNeighbours(4), {2, 2, 2, 2});
  // The model warns through its own services; the run is given the same.
  RecordingHostServices& host = m.host;
  const double temp[] = {1.0, 0.001, 0.5, 0.0};
  const std::int32_t burning_time[] = {5, 5, 5, 5};
  LcgSource source;
  anneal(m.model, temp, burning_time, 4, source, host);
  EXPECT_EQ(host.warnings(),
            (std::vector<std::string>{kTemperatureClampWarning, kTemperatureClampWarning}));
  EXPECT_EQ(m.model.temperature, kMinTemperature);
}

TEST(Anneal, ModelWithoutNodesTakesNoDraws) {
  TestModel m({}, {});
  RecordingHostServices host;
  const double temp[] = {1.0, 0.5};
  for (const std::int32_t steps : {0, -3, 10}) {
    host.clear();
    const std::int32_t burning_time[] = {steps, steps};
    ScriptedSource counter;
    const AnnealResult result = anneal(m.model, temp, burning_time, 2, counter, host);
    EXPECT_EQ(counter.draws(), 0u) << steps;
    EXPECT_TRUE(result.best.empty()) << steps;
    EXPECT_EQ(result.min_energy, 0.0) << steps;
    EXPECT_EQ(host.printed(), "energy found: 0.0000\n") << steps;
  }
}

TEST(Anneal, DrawsAreTheStartThenThreePerStep) {
  TestModel m(testing::gridNeighbours(4, 4), std::vector<std::int32_t>(16, 3));
  SilentHostServices host;
  const double temp[] = {2.0, 1.0, 0.5, 0.1};
  const std::int32_t burning_time[] = {100, 0, -5, 37};
  ScriptedSource counter;
  anneal(m.model, temp, burning_time, 4, counter, host);
  EXPECT_EQ(counter.draws(), 16u + 3u * 137u);
}

// Brute force over every labelling of a small grid: the run's schedule is
// slow enough that it must reach the exact minimum.
TEST(Anneal, ReachesTheExactMinimumOfASmallGrid) {
  const std::int32_t width = 3, height = 3, n = width * height;
  TestModel m(testing::gridNeighbours(width, height), std::vector<std::int32_t>(n, 2), 0.6);
  m.varyPotentials();
  double exact = kInf;
  for (std::int32_t bits = 0; bits < (1 << n); ++bits) {
    Labelling x(n);
    for (std::int32_t i = 0; i < n; ++i) x[i] = (bits >> i) & 1;
    exact = std::min(exact, m.model.energy(x));
  }
  std::vector<double> temp;
  for (double t = 3.0; t > 0.05; t *= 0.8) temp.push_back(t);
  const std::vector<std::int32_t> burning_time(temp.size(), 300);
  SilentHostServices host;
  LcgSource source;
  const AnnealResult result = anneal(m.model, temp.data(), burning_time.data(),
                                     static_cast<std::int32_t>(temp.size()), source, host);
  EXPECT_NEAR(result.min_energy, exact, 1e-9);
  EXPECT_NEAR(m.model.energy(result.best), exact, 1e-9);
}

}  // namespace
}  // namespace potts

namespace potts {
namespace {

// The run asks the host between pieces of a stage; an answer of yes ends it
// with RunInterrupted after the pieces taken, and the questions change
// nothing else.
TEST(Anneal, AsksForAnInterruptBetweenPiecesOfAStage) {
  TestModel m(testing::gridNeighbours(8, 8), std::vector<std::int32_t>(64, 3), 0.7);
  m.varyPotentials();
  const double temp[] = {1.0, 0.5};
  const std::int32_t pieces = 3;
  const std::int32_t burning_time[] = {pieces * kStepsBetweenInterruptChecks + 5, 7};

  RecordingHostServices asked;
  ScriptedSource counted;
  AnnealResult result;
  {
    result = anneal(m.model, temp, burning_time, 2, counted, asked);
  }
  // Four pieces in the first stage, one in the second.
  EXPECT_EQ(asked.interrupt_questions, pieces + 2);
  EXPECT_EQ(counted.draws(), 64u + 3u * static_cast<std::size_t>(burning_time[0] + burning_time[1]));

  // The same run with no one asking: the same labelling and values.
  SilentHostServices silent;
  ScriptedSource plain;
  {
    m.model.setTemperature(1.0);
    const AnnealResult again = anneal(m.model, temp, burning_time, 2, plain, silent);
    EXPECT_EQ(again.best, result.best);
    EXPECT_EQ(again.min_energy, result.min_energy);
    EXPECT_EQ(plain.next(), counted.next());
  }

  // Interrupted at the second question: two pieces taken, nothing printed.
  RecordingHostServices interrupting;
  interrupting.interrupt_from_question = 2;
  ScriptedSource stopped;
  {
    m.model.setTemperature(1.0);
    EXPECT_THROW(anneal(m.model, temp, burning_time, 2, stopped, interrupting), RunInterrupted);
  }
  EXPECT_EQ(stopped.draws(), 64u + 3u * 2u * kStepsBetweenInterruptChecks);
  EXPECT_EQ(interrupting.printed(), "");
}

// A stage without steps still re-tempers and evaluates the whole model: the
// run asks at the end of every stage, so that a schedule of many such stages
// on a large model can be interrupted too.
TEST(Anneal, AsksForAnInterruptAtTheEndOfEveryStage) {
  TestModel m(testing::gridNeighbours(4, 4), std::vector<std::int32_t>(16, 2));
  const double temp[] = {1.0, 2.0, 1.0, 2.0};
  const std::int32_t burning_time[] = {0, 10, 0, -1};
  RecordingHostServices asked;
  ScriptedSource counted;
  anneal(m.model, temp, burning_time, 4, counted, asked);
  EXPECT_EQ(asked.interrupt_questions, 4);

  // Interrupted at the end of the first stage, which took no steps: the
  // other stages never run, and nothing is printed.
  m.model.setTemperature(1.0);
  RecordingHostServices interrupting;
  interrupting.interrupt_from_question = 1;
  ScriptedSource stopped;
  EXPECT_THROW(anneal(m.model, temp, burning_time, 4, stopped, interrupting), RunInterrupted);
  EXPECT_EQ(stopped.draws(), 16u);
  EXPECT_EQ(interrupting.interrupt_questions, 1);
  EXPECT_EQ(interrupting.printed(), "");
  EXPECT_EQ(m.model.temperature, 1.0);
}


// The energy as its definition sums it, term by term.
double definitionEnergy(const PottsMRF& m, const Labelling& x) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < m.num_nodes; ++i) {
    sum -= m.temperature * std::log(m.local[i][x[i]]);
    const auto neighbours = (*m.adj)[i];
    for (std::int32_t k = 0; k < neighbours.size(); ++k) {
      const std::int32_t j = neighbours[k];
      if (j > i && x[i] != x[j]) sum += m.lambda[i][k];
    }
  }
  return sum;
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What a caller sees of a run, the doubles by their bits.
struct Seen {
  Labelling best;
  std::uint64_t min_energy = 0;
  std::vector<std::uint64_t> temp, energy, changed;
  std::vector<std::int32_t> steps;
  std::vector<std::string> events;  // warnings and lines, in order
  std::uint32_t generator = 0;
};

void record(Seen& seen, const StageRecord& stage) {
  seen.temp.push_back(bitsOf(stage.temp));
  seen.steps.push_back(stage.steps);
  seen.energy.push_back(bitsOf(stage.energy));
  seen.changed.push_back(stage.changed);
}

void takeEvents(Seen& seen, const RecordingHostServices& host) {
  for (const auto& event : host.events)
    seen.events.push_back((event.kind == RecordingHostServices::Kind::Warning ? "warning: " : "print: ") + event.text);
}

enum class Weights { kEqual, kClasses, kDistinct };

struct ShortStagesCase {
  std::string name;
  std::int32_t side;  // a side x side grid
  std::int32_t labels;
  Weights weights;
  bool given_start;
  std::vector<double> temp;
  std::vector<std::int32_t> steps;
  // The grid's nodes numbered at random: threads on regions of an order of
  // the graph, the sampler's arrays moved into it.
  bool random_numbering = false;
};

std::unique_ptr<TestModel> shortStagesModel(const ShortStagesCase& c) {
  const std::int32_t n = c.side * c.side;
  auto grid = testing::gridNeighbours(c.side, c.side);
  if (c.random_numbering) grid = testing::renumbered(grid, testing::randomNumbering(n, 99));
  auto m = std::make_unique<TestModel>(grid, std::vector<std::int32_t>(n, c.labels));
  m->varyPotentials();
  for (std::int32_t i = 0; i < n; ++i) {
    const auto list = (*m->model.adj)[i];
    for (std::int32_t k = 0; k < list.size(); ++k) {
      const std::int64_t lo = std::min(i, list[k]), hi = std::max(i, list[k]);
      double& w = m->model.lambda[i][k];
      if (c.weights == Weights::kClasses) w = 0.3 + static_cast<double>((lo * 31 + hi * 7) % 5) / 4.0;
      if (c.weights == Weights::kDistinct) w = 0.5 + static_cast<double>(lo * 4 + hi) / (8.0 * n);
    }
  }
  return m;
}

Labelling shortStagesStart(const ShortStagesCase& c) {
  Labelling start(static_cast<std::size_t>(c.side) * c.side);
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<std::int32_t>(i * 7 % 11) % c.labels;
  return start;
}

// The run written out plainly: the plain step, the energy of the
// definition, the stage rules and the lines.
Seen plainRun(const ShortStagesCase& c, std::uint32_t seed) {
  const std::unique_ptr<TestModel> m = shortStagesModel(c);
  PottsMRF& model = m->model;
  LcgSource source;
  source.state = seed;
  Labelling labels(static_cast<std::size_t>(model.num_nodes));
  double min_energy = kLargest;
  if (c.given_start) {
    labels = shortStagesStart(c);
    min_energy = definitionEnergy(model, labels);
  } else {
    for (std::int32_t i = 0; i < model.num_nodes; ++i) labels[i] = source.uniformDraw() > 0.5 ? 1 : 0;
  }
  Seen seen;
  seen.best = labels;
  Metropolis chain(&model, labels, source);
  Labelling current;
  double energy = 0.0;
  for (std::size_t j = 0; j < c.temp.size(); ++j) {
    model.setTemperature(c.temp[j]);
    const std::uint64_t changed_before = chain.changed_steps;
    for (std::int32_t s = 0; s < c.steps[j]; ++s) chain.referenceStep();
    chain.getState(current);
    energy = definitionEnergy(model, current);
    record(seen, {model.temperature, std::max(c.steps[j], 0), energy, chain.changed_steps - changed_before, 1});
    if (min_energy > energy) {
      min_energy = energy;
      seen.best = current;
    }
  }
  if (!c.temp.empty() && energy > min_energy)
    printTo(m->host, "minEnergy = %.4f currEnergy = %.4f\n", min_energy, energy);
  printTo(m->host, "energy found: %.4f\n", min_energy);
  seen.min_energy = bitsOf(min_energy);
  takeEvents(seen, m->host);
  seen.generator = source.state;
  return seen;
}

Seen annealedRun(const ShortStagesCase& c, std::uint32_t seed, int threads) {
  const std::unique_ptr<TestModel> m = shortStagesModel(c);
  LcgSource source;
  source.state = seed;
  const Labelling start = shortStagesStart(c);
  AnnealOptions options;
  options.threads = threads;
  options.start = c.given_start ? &start : nullptr;
  const AnnealResult result = anneal(m->model, c.temp.data(), c.steps.data(), static_cast<std::int32_t>(c.temp.size()),
                                     source, m->host, options);
  Seen seen;
  seen.best = result.best;
  seen.min_energy = bitsOf(result.min_energy);
  for (const StageRecord& stage : result.stages) record(seen, stage);
  takeEvents(seen, m->host);
  seen.generator = source.state;
  return seen;
}

// Schedules of many short stages (a step, less than a piece, a piece and
// one step more, a quarter sweep, a sweep), temperatures that change at
// every stage, repeat, are clamped or NaN, on models large enough for the
// stage ends to be shared out on the team: every output and the generator
// after the run are the plain run's, on 1, 2 and 8 threads.
TEST(AnnealThreads, ShortStagesAreThePlainRunBitForBit) {
  const std::int32_t piece = kStepsBetweenInterruptChecks;
  const std::vector<double> temp = {2.0, 1.3, 1.3, 0.7, 0.001, 0.005, 0.4, 0.4, 0.9, 0.25, kNaN, 0.5};
  // 400 x 400: a sweep is 160000 steps.
  const std::vector<std::int32_t> steps = {1, 1000, piece, piece + 1, 40000, 160000, 0, 3, 40000, 160000, 500, 77};
  const std::vector<double> longer = {1.5, 0.8, 0.8, 0.3};
  const std::vector<std::int32_t> longer_steps = {1, 1 << 20, 160000, (1 << 20) + 5};
  const std::vector<ShortStagesCase> cases = {
      {"2 labels, distinct weights", 400, 2, Weights::kDistinct, false, temp, steps},
      {"2 labels, weight classes, a given start", 400, 2, Weights::kClasses, true, temp, steps},
      {"2 labels, weight classes, pieces of threads", 400, 2, Weights::kClasses, false, longer, longer_steps},
      {"2 labels, weight classes, numbered at random", 400, 2, Weights::kClasses, false, longer, longer_steps, true},
      {"3 labels, distinct weights, numbered at random, short stages", 400, 3, Weights::kDistinct, true, temp, steps,
       true},
      {"5 labels, equal weights", 400, 5, Weights::kEqual, false, temp, steps},
      {"17 labels, weight classes, a given start", 400, 17, Weights::kClasses, true, temp, steps},
      {"300 labels, distinct weights", 30, 300, Weights::kDistinct, false, {2.0, 0.5, 0.5, 0.001, 1.0}, {1, 900, 225, 3000, 900}},
  };
  for (const ShortStagesCase& c : cases) {
    const std::uint32_t seed = 4242;
    const Seen plain = plainRun(c, seed);
    for (const int threads : {1, 2, 8}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
      const Seen run = annealedRun(c, seed, threads);
      EXPECT_EQ(run.best, plain.best);
      EXPECT_EQ(run.min_energy, plain.min_energy);
      EXPECT_EQ(run.temp, plain.temp);
      EXPECT_EQ(run.steps, plain.steps);
      EXPECT_EQ(run.energy, plain.energy);
      EXPECT_EQ(run.changed, plain.changed);
      EXPECT_EQ(run.events, plain.events);
      EXPECT_EQ(run.generator, plain.generator);
    }
  }
}

}  // namespace
}  // namespace potts
