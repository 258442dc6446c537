#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inference/Metropolis.h"
#include "metropolis_test_peer.h"
#include "scripted_source.h"
#include "test_models.h"

namespace potts {
namespace {

using testing::ForwardingMRF;
using testing::TestModel;

// The chain's labelling, with state and value_probs brought up to date.
const Labelling& chainOf(Metropolis& sampler) {
  sampler.bringUpToDate();
  return sampler.state;
}

// ---------------------------------------------------------------- sources

TEST(Sources, LcgFromStateOneIsTheWindowsRunTimeSequence) {
  LcgSource source;
  for (const std::int32_t value : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358})
    EXPECT_EQ(source.next(), value);
  // A block gives what single values give, and leaves the state where they do.
  LcgSource blocks, singles;
  std::vector<std::int32_t> block(1000);
  blocks.fill(block.data(), 1);
  blocks.fill(block.data() + 1, 999);
  for (const std::int32_t value : block) EXPECT_EQ(value, singles.next());
  EXPECT_EQ(blocks.state, singles.state);
}

TEST(Sources, DrawsCoverBothEndsOfTheUnitInterval) {
  ScriptedSource script({0, 32767, 16383, 16384});
  EXPECT_EQ(script.uniformDraw(), 0.0);
  EXPECT_EQ(script.uniformDraw(), 1.0);
  EXPECT_LT(script.uniformDraw(), 0.5);
  EXPECT_GT(script.uniformDraw(), 0.5);
}

TEST(Sources, ScriptRunsOutIntoTheSourceUnderneathAndCountsEveryValue) {
  LcgSource generator;
  ScriptedSource outer({7}, &generator);
  ScriptedSource inner({1, 2}, &outer);
  std::int32_t values[4];
  inner.fill(values, 4);
  EXPECT_EQ(std::vector<std::int32_t>(values, values + 4), (std::vector<std::int32_t>{1, 2, 7, 41}));
  EXPECT_EQ(inner.remaining(), 0u);
  EXPECT_EQ(inner.draws(), 4u);
  EXPECT_EQ(outer.draws(), 2u);
  EXPECT_EQ(outer.next(), 18467);
  EXPECT_EQ(generator.next(), 6334);
  EXPECT_EQ(ScriptedSource().next(), 41);  // its own generator, from state 1
  EXPECT_THROW(ScriptedSource({32768}), std::invalid_argument);
}

// A stand-in for a C run-time's rand() and srand(): the Microsoft
// recurrence, or (when `other_recurrence` is set) a generator of another
// kind with the same range.
std::uint32_t fake_rand_state = 1;
bool other_recurrence = false;
std::size_t fake_rand_calls = 0;
int fakeRand() {
  ++fake_rand_calls;
  if (other_recurrence) {
    fake_rand_state ^= fake_rand_state << 13;
    fake_rand_state ^= fake_rand_state >> 17;
    fake_rand_state ^= fake_rand_state << 5;
    return static_cast<int>(fake_rand_state & 0x7FFFu);
  }
  return advanceLcgState(fake_rand_state);
}
void fakeSrand(unsigned seed) { fake_rand_state = seed; }
using ReadAheadFake = ReadAheadRandSource<fakeRand, fakeSrand>;

// Whatever the blocks, the values are those that as many calls of rand()
// give, and rand() continues after them as it would after those calls;
// also when other code calls rand() between blocks, and with a rand() of
// another recurrence.
TEST(Sources, ReadAheadRandGivesRandsValuesAndLeavesItWhereTheyWould) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other);
    other_recurrence = other;
    const std::uint32_t seed = 12345u;
    // What rand() gives, value by value.
    fake_rand_state = seed;
    std::vector<std::int32_t> expected(20000);
    for (auto& value : expected) value = fakeRand();

    fake_rand_state = seed;
    fake_rand_calls = 0;
    ReadAheadFake source;
    std::vector<std::int32_t> got;
    const std::size_t blocks[] = {768, 1, 15, 16, 17, 3000, 5, 768, 768, 2, 999};
    std::size_t foreign_at = 0;
    for (std::size_t round = 0; got.size() + 4000 < expected.size(); ++round) {
      const std::size_t count = blocks[round % 11];
      std::vector<std::int32_t> block(count);
      source.fill(block.data(), count);
      got.insert(got.end(), block.begin(), block.end());
      if (round % 4 == 3) {
        // Other code of the process takes a value.
        got.push_back(fakeRand());
        ++foreign_at;
      }
    }
    ASSERT_GT(foreign_at, 0u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    // The Microsoft recurrence is read ahead: a few calls a block; any
    // other is called for every value.
    if (other) EXPECT_EQ(fake_rand_calls, got.size());
    else EXPECT_LT(fake_rand_calls, got.size() / 10);
    EXPECT_EQ(fakeRand(), expected[got.size()]);
  }
  other_recurrence = false;
}

// Short draws (the start labelling of a small model, a stage's last few
// steps) come from rand() itself. The state must follow them: a stale state
// predicts the next block's first value by chance once in 32768 blocks, and
// would then compute a block that rand() does not give.
TEST(Sources, ReadAheadRandFollowsTheShortDrawsBetweenBlocks) {
  other_recurrence = false;
  fake_rand_state = 777u;
  std::vector<std::int32_t> expected(20 * 100000);
  for (auto& value : expected) value = fakeRand();

  fake_rand_state = 777u;
  fake_rand_calls = 0;
  ReadAheadFake source;
  std::vector<std::int32_t> got;
  got.reserve(expected.size());
  std::int32_t block[16];
  for (int round = 0; round < 100000; ++round) {
    source.fill(block, 16);
    got.insert(got.end(), block, block + 16);
    source.fill(block, 4);
    got.insert(got.end(), block, block + 4);
  }
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
  // Two checked values a block and the short draws: the state was never
  // searched for afresh after the first block.
  EXPECT_EQ(fake_rand_calls, 5u + 2u * (100000u - 1u) + 4u * 100000u);
}

// Both generators compute a block as interleaved streams. Whatever the
// count and the state, a block must hold the values the recurrence gives
// step by step, write nothing past its end, and leave the state where those
// steps do, for the next block to continue from. The counts cover every
// length around the streams' blocks of eight (the read-ahead source computes
// all but the first five values of its first block and the first two of a
// later one), the states both ends of the range.
TEST(Sources, BlocksOfEveryLengthAreTheRecurrenceStepByStep) {
  std::vector<std::size_t> counts;
  for (std::size_t count = 0; count <= 34; ++count) counts.push_back(count);
  for (const std::size_t count : {1023u, 1024u, 1029u, 4103u}) counts.push_back(count);
  constexpr std::size_t kSpare = 8;
  constexpr std::int32_t kUntouched = -1;
  other_recurrence = false;
  for (const std::uint32_t start : {1u, 0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xDEADBEEFu}) {
    for (const std::size_t count : counts) {
      SCOPED_TRACE(::testing::Message() << "state " << start << ", blocks of " << count);
      // Two blocks' values and the state after each, step by step.
      std::vector<std::int32_t> expected;
      std::uint32_t after[2];
      std::uint32_t serial = start;
      for (int block = 0; block < 2; ++block) {
        for (std::size_t n = 0; n < count; ++n) expected.push_back(advanceLcgState(serial));
        after[block] = serial;
      }
      // `state`: where the source keeps the generator's state; `known`: its
      // bits that the source can know.
      const auto checkBlocks = [&](RandomSource& source, const std::uint32_t& state, std::uint32_t known) {
        std::vector<std::int32_t> got(2 * count + kSpare, kUntouched);
        for (int block = 0; block < 2; ++block) {
          source.fill(got.data() + block * count, count);
          EXPECT_EQ(state & known, after[block] & known) << "after block " << block;
        }
        EXPECT_EQ(std::vector<std::int32_t>(got.begin(), got.begin() + 2 * count), expected);
        EXPECT_EQ(std::vector<std::int32_t>(got.begin() + 2 * count, got.end()),
                  std::vector<std::int32_t>(kSpare, kUntouched));
      };
      LcgSource lcg;
      lcg.state = start;
      checkBlocks(lcg, lcg.state, 0xFFFFFFFFu);

      fakeSrand(start);
      fake_rand_calls = 0;
      ReadAheadFake read_ahead;
      // Bit 31 never shows in a value, so it does not come back from a
      // search; rand() continues the same either way.
      checkBlocks(read_ahead, fake_rand_state, 0x7FFFFFFFu);
      // It computed its blocks rather than calling rand() for them.
      if (count >= ReadAheadFake::kFewestToReadAhead) {
        EXPECT_EQ(fake_rand_calls, 5u + ReadAheadFake::kCheckedValues);
      }
    }
  }
}

// -------------------------------------------------------------- sampleIndex

struct SampleIndexCase {
  std::string name;
  std::vector<double> probs;
  std::int32_t count;
  std::int32_t generator_value;
  std::int32_t expected;
};

TEST(SampleIndex, FallThroughAndZeroEntries) {
  auto uniform = [](int n) { return std::vector<double>(n, 1.0 / n); };
  const std::vector<SampleIndexCase> cases = {
      {"draw 0 takes the first positive entry", {0.5, 0.5}, 2, 0, 0},
      {"a first entry of 0 is passed over", {0.0, 1.0}, 2, 0, 1},
      {"zero entries are never chosen by the scan", {0.0, 0.0, 1.0, 0.0}, 4, 20000, 2},
      {"no running sum above the draw gives 0", {0.0, 0.0}, 2, 16384, 0},
      {"draw 1.0 over a total of exactly 1.0 gives 0", uniform(4), 4, 32767, 0},
      {"draw 1.0 over 1/3 three times (total 1.0) gives 0", uniform(3), 3, 32767, 0},
      {"draw 1.0 over 1/7 seven times (total below 1.0) gives 0", uniform(7), 7, 32767, 0},
      {"draw 1.0 over 1/9 nine times (total above 1.0) gives the index where it rises above",
       uniform(9), 9, 32767, 8},
      {"draw just below 1.0 takes the last entry", uniform(4), 4, 32766, 3},
      {"a running sum equal to the draw does not exceed it", {0.25, 0.25, 0.5}, 3, 0, 0},
      {"entries need not sum to 1.0", {0.1, 0.1}, 2, 16384, 0},
      {"count 0", {0.5}, 0, 0, 0},
      {"negative count", {0.5}, -3, 0, 0},
  };
  for (const auto& c : cases) {
    ScriptedSource script({c.generator_value});
    EXPECT_EQ(Metropolis::sampleIndex(script, c.probs.data(), c.count), c.expected) << c.name;
    EXPECT_EQ(script.draws(), 1u) << c.name;  // taken first, whatever the count
  }
}

// ------------------------------------------------------------- construction

TEST(MonteCarlo, ConstructionCopiesPotentialsAndStartsUniformProposals) {
  TestModel m(testing::pathNeighbours(3), {2, 3, 5});
  m.varyPotentials();
  ScriptedSource counter;
  Metropolis sampler(&m.model, Labelling{1, 2, 4}, counter);  // the start is a temporary
  EXPECT_EQ(counter.draws(), 0u);

  EXPECT_EQ(sampler.mrf, &m.model);
  EXPECT_EQ(sampler.burning_time, 0);
  EXPECT_EQ(sampler.sample_gap, 0);
  EXPECT_EQ(sampler.num_samples, 0);
  EXPECT_EQ(chainOf(sampler), (Labelling{1, 2, 4}));
  ASSERT_EQ(sampler.node_probs.size(), 3u);
  ASSERT_EQ(sampler.beliefs.numRows(), 3);
  ASSERT_EQ(sampler.value_probs.numRows(), 3);
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sampler.node_probs[i], 1.0 / 3.0);
    ASSERT_EQ(sampler.value_probs[i].size(), m.model.num_values[i]);
    ASSERT_EQ(sampler.beliefs[i].size(), m.model.num_values[i]);
    for (std::int32_t v = 0; v < m.model.num_values[i]; ++v) {
      EXPECT_EQ(sampler.value_probs[i][v], 1.0 / m.model.num_values[i]);
      EXPECT_EQ(sampler.beliefs[i][v], m.model.local[i][v]);
    }
  }

  // The beliefs are a copy: a later tempering does not reach them.
  const double before = sampler.beliefs[1][2];
  m.model.setTemperature(0.5);
  EXPECT_NE(m.model.local[1][2], before);
  EXPECT_EQ(sampler.beliefs[1][2], before);
  sampler.initBeliefs();
  EXPECT_EQ(sampler.beliefs[1][2], m.model.local[1][2]);
  sampler.releaseBeliefs();
  EXPECT_FALSE(sampler.beliefs);
  sampler.releaseBeliefs();

  Labelling out(3, -1);
  sampler.getState(out);
  EXPECT_EQ(out, (Labelling{1, 2, 4}));
  EXPECT_EQ(chainOf(sampler), out);
}

TEST(MonteCarlo, BurnInOfZeroOrLessTakesNoStep) {
  TestModel m(testing::pathNeighbours(3), {2, 2, 2});
  ScriptedSource counter;
  Metropolis sampler(&m.model, {0, 1, 0}, counter);
  for (const std::int32_t count : {0, -1, -1000}) {
    sampler.burning_time = count;
    sampler.burnIn();
    EXPECT_EQ(counter.draws(), 0u);
    EXPECT_EQ(chainOf(sampler), (Labelling{0, 1, 0}));
  }
  sampler.burning_time = 5;
  sampler.burnIn();
  EXPECT_EQ(counter.draws(), 15u);
}

// ----------------------------------------------------------- computeBeliefs

// A chain whose step n puts node 0 at label n (node 1 never moves), so that
// the beliefs show exactly which steps were recorded.
class CountingChain : public MonteCarlo {
 public:
  using MonteCarlo::MonteCarlo;
  void step() override {
    ++steps_taken;
    state[0] = steps_taken;
  }
  std::int32_t steps_taken = 0;
};

struct BeliefsCase {
  std::int32_t burning_time, sample_gap, num_samples;
  std::int32_t expected_steps;
  std::vector<std::int32_t> recorded_labels;  // of node 0
};

TEST(MonteCarlo, ComputeBeliefsRecordsEverySampleGapPlusOneStepsAfterTheBurnIn) {
  const std::vector<BeliefsCase> cases = {
      {5, 2, 3, 9, {8, 11, 14}},
      {0, 0, 1, 1, {1}},
      {2, 0, 4, 4, {3, 4, 5, 6}},
      {0, 1, 2, 4, {2, 4}},
      {-4, 3, 1, 4, {4}},
  };
  for (const auto& c : cases) {
    const std::string name = "burn " + std::to_string(c.burning_time) + " gap " +
                             std::to_string(c.sample_gap) + " samples " +
                             std::to_string(c.num_samples);
    TestModel m(testing::isolatedNodes(3), {20, 3, 0});
    m.varyPotentials();
    CountingChain chain(&m.model, {0, 2, 0});
    chain.burning_time = c.burning_time;
    chain.sample_gap = c.sample_gap;
    chain.num_samples = c.num_samples;
    std::int32_t steps = -1;
    NodeTable<double>& beliefs = chain.computeBeliefs(steps);
    EXPECT_EQ(&beliefs, &chain.beliefs) << name;
    EXPECT_EQ(steps, c.expected_steps) << name;
    EXPECT_EQ(chain.steps_taken, std::max(c.burning_time, 0) + c.expected_steps) << name;

    const double share = 1.0 / static_cast<double>(c.recorded_labels.size());
    double sum = 0.0;
    for (std::int32_t v = 0; v < 20; ++v) {
      const auto n = std::count(c.recorded_labels.begin(), c.recorded_labels.end(), v);
      EXPECT_NEAR(beliefs[0][v], static_cast<double>(n) * share, 1e-15) << name << " value " << v;
      sum += beliefs[0][v];
    }
    EXPECT_NEAR(sum, 1.0, 1e-15) << name;
    EXPECT_EQ(beliefs[1][0], 0.0) << name;
    EXPECT_EQ(beliefs[1][1], 0.0) << name;
    EXPECT_EQ(beliefs[1][2], 1.0) << name;
    EXPECT_EQ(beliefs[2].size(), 0) << name;
  }
}

TEST(MonteCarlo, ComputeBeliefsWithoutSamplesGivesNaNAfterTheBurnIn) {
  TestModel m(testing::isolatedNodes(2), {20, 3});
  CountingChain chain(&m.model, {0, 2});
  chain.burning_time = 3;
  std::int32_t steps = -1;
  chain.computeBeliefs(steps);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(chain.steps_taken, 3);
  for (std::int32_t i = 0; i < 2; ++i)
    for (const double entry : chain.beliefs[i]) EXPECT_TRUE(std::isnan(entry));
}

TEST(Metropolis, ComputeBeliefsOfOneSampleMarksTheStateAfterTheStep) {
  TestModel m(testing::gridNeighbours(3, 2), {2, 3, 2, 4, 2, 2});
  LcgSource source;
  Metropolis sampler(&m.model, {1, 2, 0, 3, 1, 0}, source);
  sampler.num_samples = 1;
  std::int32_t steps = 0;
  sampler.computeBeliefs(steps);
  EXPECT_EQ(steps, 1);
  for (std::int32_t i = 0; i < 6; ++i)
    for (std::int32_t v = 0; v < m.model.num_values[i]; ++v)
      EXPECT_EQ(sampler.beliefs[i][v], v == chainOf(sampler)[i] ? 1.0 : 0.0);
}

// --------------------------------------------------------------------- step

struct StepCase {
  std::string name;
  std::vector<std::int32_t> num_values;
  std::vector<std::vector<double>> local;
  Labelling initial;
  std::vector<std::int32_t> script;  // node, value, acceptance
  Labelling expected;
  std::vector<double> expected_row;  // the drawn node's proposal row afterwards
  std::int32_t drawn_node = 0;
};

// Nodes without edges, so that the ratio is local[d] / local[c].
TEST(Metropolis, StepDrawsProposesAndAcceptsAsTheRuleSays) {
  const double half = 0.5;
  const std::vector<StepCase> cases = {
      {"a single value never changes, even at acceptance draw 1.0",
       {1}, {{2.0}}, {0}, {0, 0, 32767}, {0}, {0.0}},
      {"two values at 0: any value draw below 1.0 proposes 1",
       {2}, {{1.0, 1.0}}, {0}, {0, 32766, 32767}, {1}, {0.0, 1.0}},
      {"two values at 0: value draw 1.0 falls through to the current label",
       {2}, {{1.0, 1.0}}, {0}, {0, 32767, 0}, {0}, {0.0, 1.0}},
      {"two values at 1: value draw 1.0 proposes 0",
       {2}, {{1.0, 1.0}}, {1}, {0, 32767, 32767}, {0}, {1.0, 0.0}},
      {"three values at 2: value draw below one half proposes 0",
       {3}, {{1.0, 1.0, 1.0}}, {2}, {0, 16383, 0}, {0}, {half, half, 0.0}},
      {"three values at 2: value draw above one half proposes 1",
       {3}, {{1.0, 1.0, 1.0}}, {2}, {0, 16384, 0}, {1}, {half, half, 0.0}},
      {"three values at 0: value draw 1.0 falls through to the current label",
       {3}, {{1.0, 1.0, 1.0}}, {0}, {0, 32767, 0}, {0}, {0.0, half, half}},
      {"a ratio above 1 is accepted at acceptance draw 1.0",
       {2}, {{1.0, 3.0}}, {0}, {0, 0, 32767}, {1}, {0.0, 1.0}},
      {"ratio one half accepted at a draw below it",
       {2}, {{1.0, 0.5}}, {0}, {0, 0, 16383}, {1}, {0.0, 1.0}},
      {"ratio one half refused at a draw above it",
       {2}, {{1.0, 0.5}}, {0}, {0, 0, 16384}, {0}, {0.0, 1.0}},
      {"ratio 0 accepted at acceptance draw 0",
       {2}, {{1.0, 0.0}}, {0}, {0, 0, 0}, {1}, {0.0, 1.0}},
      {"ratio 0 refused at the smallest positive draw",
       {2}, {{1.0, 0.0}}, {0}, {0, 0, 1}, {0}, {0.0, 1.0}},
      {"current potential 0: infinite ratio accepted",
       {2}, {{0.0, 1.0}}, {0}, {0, 0, 32767}, {1}, {0.0, 1.0}},
      {"both potentials 0: NaN ratio accepted",
       {2}, {{0.0, 0.0}}, {0}, {0, 0, 32767}, {1}, {0.0, 1.0}},
      {"node draw 1.0 on four nodes (total exactly 1.0) picks node 0",
       {2, 2, 2, 2}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {0, 0, 0, 0}, {32767, 0, 0},
       {1, 0, 0, 0}, {0.0, 1.0}},
      {"node draw just below 1.0 on four nodes picks node 3",
       {2, 2, 2, 2}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {0, 0, 0, 0}, {32766, 0, 0},
       {0, 0, 0, 1}, {0.0, 1.0}, 3},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<std::int32_t>(c.num_values.size());
    TestModel m(testing::isolatedNodes(n), c.num_values);
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t v = 0; v < c.num_values[i]; ++v) m.model.local[i][v] = c.local[i][v];
    for (const bool single : {true, false}) {
      ScriptedSource script(c.script);
      Metropolis sampler(&m.model, c.initial, script);
      // One step, and a burn-in of one, which takes its values in a block.
      sampler.burning_time = 1;
      single ? sampler.step() : sampler.burnIn();
      EXPECT_EQ(script.draws(), 3u) << c.name;
      EXPECT_EQ(chainOf(sampler), c.expected) << c.name;
      const auto row = sampler.value_probs[c.drawn_node];
      EXPECT_EQ(std::vector<double>(row.begin(), row.end()), c.expected_row) << c.name;
    }
  }
}

TEST(Metropolis, NeighboursEnterThroughPairPotentialProposedLabelFirst) {
  // Node 1 lists node 2 before node 0.
  TestModel m({{1}, {2, 0}, {1}}, {3, 3, 3});
  ForwardingMRF generic(m.model);
  // Node draw one half of three nodes: node 1. Its row is 0.5, 0, 0.5: value
  // draw 0 proposes 0.
  ScriptedSource script({16384, 0, 0});
  Metropolis sampler(&generic, {0, 1, 2}, script);
  generic.recording = true;
  sampler.step();
  const std::vector<ForwardingMRF::Call> expected = {
      {1, 0, 0, 2}, {1, 0, 1, 2}, {1, 1, 0, 0}, {1, 1, 1, 0}};
  EXPECT_EQ(generic.calls, expected);
  EXPECT_EQ(chainOf(sampler), (Labelling{0, 0, 2}));  // ratio exp(-1) / exp(-2) > 1
}

TEST(Metropolis, PairTermsSetTheAcceptanceAtTheModelsCurrentTemperature) {
  // Two nodes, both at 0, weight log 2: moving node 0 to 1 has ratio
  // exp(-log 2 / T).
  TestModel m(testing::pathNeighbours(2), {2, 2}, std::log(2.0));
  RedirectedSource source;
  Metropolis sampler(&m.model, {0, 0}, source);
  struct Case {
    double temperature;
    std::int32_t acceptance_value;
    std::int32_t expected;
  };
  // T 1: ratio 0.5; T 0.5: ratio 0.25 (the potentials are all 1.0, so
  // tempering leaves them alone).
  for (const Case& c : {Case{1.0, 16383, 1}, Case{1.0, 16385, 0}, Case{0.5, 8190, 1},
                        Case{0.5, 8193, 0}}) {
    m.model.setTemperature(c.temperature);
    sampler.setInitialState({0, 0});
    for (const bool single : {true, false}) {
      sampler.setInitialState({0, 0});
      ScriptedSource script({0, 0, c.acceptance_value});
      source.target = &script;
      sampler.burning_time = 1;
      single ? sampler.step() : sampler.burnIn();
      EXPECT_EQ(chainOf(sampler)[0], c.expected) << c.temperature << " " << c.acceptance_value;
    }
  }
}

TEST(Metropolis, ModelWithoutNodesStepsWithoutDrawsOrChange) {
  TestModel m({}, {});
  ScriptedSource counter;
  Metropolis sampler(&m.model, {}, counter);
  sampler.step();
  sampler.referenceStep();
  sampler.burning_time = 10;
  sampler.burnIn();
  EXPECT_EQ(counter.draws(), 0u);
  EXPECT_TRUE(chainOf(sampler).empty());
}

// The value a step proposes, for every draw: the step finds it from the
// running sums of the proposal row without scanning the row, which must
// agree with the scan where a draw meets a sum exactly (with 8 values the
// sums are m / 7 and 32767 = 7 * 4681), where the sums' rounding puts the
// estimate u * (k - 1) past the count (10, 22 and 36 values: the draw 1.0,
// and with 22 and 36 some draws below it), and past the label counts of
// the table of sums.
TEST(Metropolis, TheProposedValueIsTheScansForEveryDrawAndLabel) {
  for (const std::int32_t k : {2, 3, 4, 5, 8, 10, 16, 22, 36, 63, 64, 65}) {
    TestModel m(testing::isolatedNodes(1), {k});
    ScriptedSource unused;
    RedirectedSource source(&unused);
    Metropolis fast(&m.model, {0}, source);
    Metropolis plain(&m.model, {0}, source);
    std::int32_t wrong = 0;
    for (const std::int32_t c : {0, 1, k / 2, k - 1}) {
      for (std::int32_t v = 0; v <= kGeneratorMax; ++v) {
        // Node 0, the value's draw, an acceptance draw of 0: every move is taken.
        ScriptedSource fast_script({0, v, 0});
        ScriptedSource plain_script({0, v, 0});
        fast.setInitialState({c});
        plain.setInitialState({c});
        source.target = &fast_script;
        fast.step();
        source.target = &plain_script;
        plain.referenceStep();
        if (MetropolisTestPeer::labelOf(fast, 0) != MetropolisTestPeer::labelOf(plain, 0) && ++wrong < 5)
          ADD_FAILURE() << k << " values, label " << c << ", value " << v;
      }
    }
    EXPECT_EQ(wrong, 0) << k << " values";
  }
}

TEST(Metropolis, NodeWithoutValuesTakesTheDrawsAndStaysPut) {
  TestModel m(testing::pathNeighbours(2), {0, 2});
  ScriptedSource script({0, 0, 0});
  Metropolis sampler(&m.model, {0, 1}, script);
  sampler.step();
  EXPECT_EQ(script.draws(), 3u);
  EXPECT_EQ(chainOf(sampler), (Labelling{0, 1}));
}

// ------------------------------------------------------------ chain statistics

// Index of a labelling among all labellings of the given label counts,
// node 0 fastest.
std::int32_t labellingIndex(const Labelling& x, const std::vector<std::int32_t>& num_values) {
  std::int32_t index = 0;
  for (std::size_t i = x.size(); i-- > 0;) index = index * num_values[i] + x[i];
  return index;
}

TEST(Metropolis, VisitFrequenciesApproachTheExactDistribution) {
  // A triangle plus a pendant node, mixed label counts, unequal weights
  // (the same at both ends of each edge).
  TestModel m({{1, 2}, {0, 2}, {0, 1, 3}, {2}}, {2, 3, 2, 2});
  m.varyPotentials();
  const std::vector<std::vector<double>> weights = {{0.4, 1.1}, {0.4, 0.7}, {1.1, 0.7, 0.9}, {0.9}};
  for (std::int32_t i = 0; i < 4; ++i)
    for (std::int32_t k = 0; k < m.model.lambda[i].size(); ++k) m.model.lambda[i][k] = weights[i][k];
  const double T = 0.8;

  // Exact distribution by enumeration, from the energy at temperature 1.
  const std::vector<std::int32_t>& nv = m.model.num_values;
  const std::int32_t count = 2 * 3 * 2 * 2;
  std::vector<double> exact(count);
  double z = 0.0;
  for (std::int32_t index = 0; index < count; ++index) {
    Labelling x(4);
    std::int32_t rest = index;
    for (std::int32_t i = 0; i < 4; ++i) {
      x[i] = rest % nv[i];
      rest /= nv[i];
    }
    exact[index] = std::exp(-m.model.energy(x) / T);
    z += exact[index];
  }
  for (double& p : exact) p /= z;

  m.model.setTemperature(T);
  LcgSource source;
  Metropolis sampler(&m.model, {0, 0, 0, 0}, source);
  sampler.burning_time = 1000;
  sampler.burnIn();
  const std::int32_t samples = 200000, gap = 6;
  std::vector<double> frequency(count, 0.0);
  sampler.burning_time = gap;
  for (std::int32_t s = 0; s < samples; ++s) {
    sampler.burnIn();
    frequency[labellingIndex(chainOf(sampler), nv)] += 1.0 / samples;
  }
  for (std::int32_t index = 0; index < count; ++index) {
    // Samples six steps apart on four nodes are close to independent; four
    // standard errors of independent samples leave room for the rest.
    const double error = std::sqrt(exact[index] * (1.0 - exact[index]) / samples);
    EXPECT_NEAR(frequency[index], exact[index], 4.0 * error + 1e-4) << "labelling " << index;
  }

  // The marginals that computeBeliefs estimates, against the exact ones.
  sampler.burning_time = 0;
  sampler.sample_gap = gap - 1;
  sampler.num_samples = samples;
  std::int32_t steps = 0;
  sampler.computeBeliefs(steps);
  EXPECT_EQ(steps, gap * samples);
  for (std::int32_t i = 0; i < 4; ++i) {
    for (std::int32_t v = 0; v < nv[i]; ++v) {
      double marginal = 0.0;
      for (std::int32_t index = 0; index < count; ++index) {
        std::int32_t rest = index;
        for (std::int32_t n = 0; n < i; ++n) rest /= nv[n];
        if (rest % nv[i] == v) marginal += exact[index];
      }
      const double error = std::sqrt(marginal * (1.0 - marginal) / samples);
      EXPECT_NEAR(sampler.beliefs[i][v], marginal, 4.0 * error + 1e-4) << i << " " << v;
    }
  }
}


// ------------------------------------------------------- the fast node draw

TEST(NodeDraw, TableMatchesTheLinearScanForEveryGeneratorValue) {
  for (const std::int32_t n : {1, 3, 4, 7, 1000, 32761, 32767}) {
    TestModel m(testing::isolatedNodes(n), std::vector<std::int32_t>(n, 2));
    LcgSource unused;
    const Metropolis sampler(&m.model, Labelling(n, 0), unused);
    const double* probs = sampler.node_probs.data();
    std::int32_t mismatches = 0;
    auto mismatch = [&](std::int32_t value, std::int32_t scanned) {
      if (++mismatches < 5)
        ADD_FAILURE() << n << " nodes, value " << value << ": table "
                      << MetropolisTestPeer::nodeForValue(sampler, value) << ", scan " << scanned;
    };
    // The scan itself: every value on the smaller models, and on the larger
    // ones every 61st value and the last hundred (where the running sums
    // reach the largest draws and the scan falls through).
    for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
      if (n > 1000 && value % 61 != 0 && value < kGeneratorValueCount - 100) continue;
      ScriptedSource script({value});
      const std::int32_t scanned = Metropolis::sampleIndex(script, probs, n);
      if (MetropolisTestPeer::nodeForValue(sampler, value) != scanned) mismatch(value, scanned);
    }
    if (n > 1000) {
      // The other values, against the scan's definition on the running
      // sums, formed as the scan forms them. They do not decrease, so a sum
      // above the draw with the one before it not above is the first such.
      std::vector<double> sums(n);
      double sum = 0.0;
      for (std::int32_t node = 0; node < n; ++node) sums[node] = sum += probs[node];
      ASSERT_TRUE(std::is_sorted(sums.begin(), sums.end())) << n;
      for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
        const double u = drawFromValue(value);
        const std::int32_t node = MetropolisTestPeer::nodeForValue(sampler, value);
        const bool first_above = sums[node] > u && (node == 0 || !(sums[node - 1] > u));
        const bool none_above = node == 0 && !(sums[n - 1] > u);
        if (!first_above && !none_above) mismatch(value, -1);
      }
    }
    EXPECT_EQ(mismatches, 0) << n << " nodes";
    // Uniform node probabilities need only the 2-bit corrections.
    EXPECT_EQ(MetropolisTestPeer::bytes(NodeDraw(probs, n)), static_cast<std::size_t>(kGeneratorValueCount) / 4) << n;
  }
}

// Node probabilities other than a sampler's uniform ones, the draw against
// the scan. Where a node lies further than one from the estimate, the
// corrections do not reach and the table of every value stands in; the
// cases have both.
TEST(NodeDraw, UnequalProbabilitiesDrawAsTheScan) {
  const std::vector<std::vector<double>> cases = {
      {0.7, 0.1, 0.2}, {0.25, 0.25, 0.25, 0.3}, {0.1, 0.1}, {0.9, 0.05, 0.05}, {0.0, 0.0, 0.0, 1.0}};
  std::vector<std::size_t> sizes;
  for (const auto& probs : cases) {
    const auto n = static_cast<std::int32_t>(probs.size());
    const NodeDraw draw(probs.data(), n);
    sizes.push_back(MetropolisTestPeer::bytes(draw));
    for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
      ScriptedSource script({value});
      const std::int32_t values[2] = {value, 0};
      ASSERT_EQ(draw(values), Metropolis::sampleIndex(script, probs.data(), n)) << value;
    }
  }
  EXPECT_GT(std::count(sizes.begin(), sizes.end(), std::size_t{kGeneratorValueCount / 4}), 0);
  EXPECT_GT(std::count(sizes.begin(), sizes.end(), std::size_t{kGeneratorValueCount * 2}), 0);
}

// The smallest combined value a * 32768 + b whose draw picks node m of n:
// ceil(m * 2^30 / n).
std::uint64_t firstValueOfNode(std::int64_t m, std::int64_t n) {
  return static_cast<std::uint64_t>((m * (std::int64_t{1} << 30) + n - 1) / n);
}

TEST(NodeDraw, PastTheSingleValueLimitTwoValuesReachEveryNode) {
  for (const std::int32_t n : {32768, 32769, 40000, 65536 + 77}) {
    TestModel m(testing::isolatedNodes(n), std::vector<std::int32_t>(n, 2));
    RedirectedSource source;
    Metropolis sampler(&m.model, Labelling(n, 0), source);
    // Every proposal is accepted (ratio 1) and flips its node: the step
    // shows the node it drew. Each node is drawn at its first combined
    // value, and the value before it still draws the node before.
    for (const bool reference : {false, true}) {
      std::int32_t wrong = 0;
      for (std::int32_t node = 0; node < n; ++node) {
        for (const std::int32_t target : {node, node - 1}) {
          if (target < 0) continue;
          const std::uint64_t combined = firstValueOfNode(node, n) - (target == node ? 0 : 1);
          const auto a = static_cast<std::int32_t>(combined >> 15);
          const auto b = static_cast<std::int32_t>(combined & 0x7FFF);
          ScriptedSource script({a, b, 0, 32767});
          source.target = &script;
          const std::int32_t before = MetropolisTestPeer::labelOf(sampler, target);
          reference ? sampler.referenceStep() : sampler.step();
          if ((MetropolisTestPeer::labelOf(sampler, target) == before || script.draws() != 4u) && ++wrong < 5)
            ADD_FAILURE() << n << " nodes, node " << node << ", target " << target;
        }
      }
      EXPECT_EQ(wrong, 0) << n << " nodes";
    }
    // The corners of the value range: the first and the last node.
    ScriptedSource corners({0, 0, 0, 32767, 32767, 32767, 0, 32767});
    source.target = &corners;
    sampler.setInitialState(Labelling(static_cast<std::size_t>(n), 0));
    sampler.burning_time = 2;
    sampler.burnIn();
    EXPECT_EQ(chainOf(sampler)[0], 1);
    EXPECT_EQ(chainOf(sampler)[n - 1], 1);
    EXPECT_EQ(std::count(chainOf(sampler).begin(), chainOf(sampler).end(), 1), 2);
  }
}

// ------------------------------------------- the fast step against the plain one

// Passes on the values of the source underneath and keeps them all, so that
// the node of every step can be read off its first values.
class KeepingSource final : public RandomSource {
 public:
  explicit KeepingSource(RandomSource& underneath) : underneath_(underneath) {}
  void fill(std::int32_t* values, std::size_t count) override {
    underneath_.fill(values, count);
    kept.insert(kept.end(), values, values + count);
  }
  std::vector<std::int32_t> kept;

 private:
  RandomSource& underneath_;
};

struct Run {
  // Every step's move: the node and its label afterwards. A final labelling
  // (or one hashed after every stretch) can agree while the histories
  // differ: chains fed the same values part and join again.
  std::vector<Move> history;
  Labelling state;
  std::vector<double> proposals;
  std::int32_t next_value;  // the source's next value after the run
  std::size_t pair_factor_bytes;  // the sampler's tables at the end
  std::uint64_t changed;  // steps that changed a label, as the sampler counted them
};

// Burn-ins of varied lengths (so that blocks are topped up, run out at a
// burn-in's end, and the tables and the records' potentials are skipped for
// short stretches and made for long ones), single steps, and the plain step.
// StagedBurnIns: burn-ins told the length of the stage they are parts of,
// so that the records' potentials and the pair factors a stage repays are
// ready at its first step.
enum class StepKind { BurnIns, BurnInsWithoutPrefetch, StagedBurnIns, SingleSteps, Reference };

Run runChain(MRF& model, StepKind kind, std::int32_t steps, const Labelling& start) {
  const std::int32_t temperature_period = steps / 10;
  model.setTemperature(1.0);
  ScriptedSource script;
  KeepingSource source(script);
  auto* forwarding = dynamic_cast<ForwardingMRF*>(&model);
  if (forwarding != nullptr && forwarding->drawing_from != nullptr) forwarding->drawing_from = &source;
  Metropolis sampler(&model, start, source);
  sampler.count_changes = true;
  MetropolisTestPeer::setPrefetching(sampler, kind != StepKind::BurnInsWithoutPrefetch);
  const std::int32_t lengths[] = {1, 2, 3, 4097, 5, 131, 20000, 7, 1, 999};
  std::int32_t next_length = 0;
  std::vector<Move> history;
  // A step's node, from the values it took first.
  const auto nodeAt = [&](std::size_t first_value) {
    const std::int32_t* values = source.kept.data() + first_value;
    return model.num_nodes > Metropolis::kSingleValueNodeDrawLimit
               ? NodeDraw::fromTwoValues(values[0], values[1], model.num_nodes)
               : MetropolisTestPeer::nodeForValue(sampler, values[0]);
  };
  for (std::int32_t s = 0; s < steps;) {
    // Every so often another temperature, as the annealing run does; now
    // and then the same one again, which re-scales the potentials too.
    if (s % temperature_period == 0) model.setTemperature(s % (3 * temperature_period) == 0 ? 2.0 : 0.3);
    const std::int32_t to_change = temperature_period - s % temperature_period;
    if (kind == StepKind::StagedBurnIns) sampler.stage_steps = to_change;
    const std::int32_t stretch = std::min({lengths[next_length++ % 10], to_change, steps - s});
    if (kind == StepKind::BurnIns || kind == StepKind::BurnInsWithoutPrefetch || kind == StepKind::StagedBurnIns) {
      sampler.burning_time = stretch;
      MetropolisTestPeer::burnIn(sampler, [&](const Move& move) { history.push_back(move); });
    } else {
      for (std::int32_t t = 0; t < stretch; ++t) {
        const std::size_t first_value = source.kept.size();
        kind == StepKind::Reference ? sampler.referenceStep() : sampler.step();
        const std::int32_t node = nodeAt(first_value);
        history.push_back({node, MetropolisTestPeer::labelOf(sampler, node)});
      }
    }
    s += stretch;
  }
  const std::size_t draws_per_step = model.num_nodes > Metropolis::kSingleValueNodeDrawLimit ? 4 : 3;
  if (forwarding == nullptr || forwarding->drawing_from == nullptr) {
    EXPECT_EQ(script.draws(), draws_per_step * static_cast<std::size_t>(steps));
  }
  return {std::move(history), chainOf(sampler),
          std::vector<double>(sampler.value_probs.data(),
                              sampler.value_probs.data() + sampler.value_probs.numEntries()),
          source.next(), MetropolisTestPeer::pairFactorBytes(sampler), sampler.changed_steps};
}

// The first step at which two histories differ, or their common length.
std::size_t firstDifference(const std::vector<Move>& a, const std::vector<Move>& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n].node == b[n].node && a[n].label == b[n].label) ++n;
  return n;
}

// How many moves of a history changed their node's label.
std::uint64_t changesIn(const std::vector<Move>& history, Labelling labels) {
  std::uint64_t changes = 0;
  for (const Move& move : history) {
    changes += labels[move.node] != move.label;
    labels[move.node] = move.label;
  }
  return changes;
}

// Returns the pair-factor bytes of the burn-ins' sampler.
std::size_t expectSameRuns(MRF& model, std::int32_t steps, const std::string& name, Labelling start = {}) {
  if (start.empty()) start.assign(static_cast<std::size_t>(model.num_nodes), 0);
  const Run reference = runChain(model, StepKind::Reference, steps, start);
  EXPECT_EQ(reference.changed, changesIn(reference.history, start)) << name;
  std::size_t pair_factor_bytes = 0;
  for (const StepKind kind :
       {StepKind::BurnIns, StepKind::BurnInsWithoutPrefetch, StepKind::StagedBurnIns, StepKind::SingleSteps}) {
    const Run fast = runChain(model, kind, steps, start);
    EXPECT_EQ(fast.history.size(), reference.history.size()) << name;
    EXPECT_EQ(firstDifference(fast.history, reference.history), reference.history.size())
        << name << " kind " << static_cast<int>(kind) << ": the first step that differs";
    EXPECT_EQ(fast.state, reference.state) << name << " kind " << static_cast<int>(kind);
    EXPECT_EQ(fast.proposals, reference.proposals) << name << " kind " << static_cast<int>(kind);
    EXPECT_EQ(fast.next_value, reference.next_value) << name << " kind " << static_cast<int>(kind);
    EXPECT_EQ(fast.changed, reference.changed) << name << " kind " << static_cast<int>(kind);
    if (kind == StepKind::BurnIns) pair_factor_bytes = fast.pair_factor_bytes;
  }
  return pair_factor_bytes;
}

TEST(FastStep, MakesTheSameMovesWithTheSameDrawsAsThePlainStep) {
  {
    TestModel m(testing::gridNeighbours(30, 20), std::vector<std::int32_t>(600, 2), 0.8);
    m.varyPotentials();
    expectSameRuns(m.model, 50000, "grid, 2 labels");
  }
  {
    std::vector<std::int32_t> nv(900);
    for (std::size_t i = 0; i < nv.size(); ++i) nv[i] = 2 + static_cast<std::int32_t>(i % 7);
    TestModel m(testing::gridNeighbours(30, 30), nv, 0.5);
    m.varyPotentials();
    expectSameRuns(m.model, 50000, "grid, 2 to 8 labels");
    ForwardingMRF generic(m.model);
    expectSameRuns(generic, 20000, "grid, 2 to 8 labels, generic model");
    LcgSource placeholder;  // runChain points it at the chain's own source
    generic.drawing_from = &placeholder;
    expectSameRuns(generic, 20000, "grid, 2 to 8 labels, generic model that draws");
  }
  {
    // A hub joined to every node, a pendant chain, an isolated node, a node
    // of one value; weights unequal.
    const std::int32_t n = 40;
    std::vector<std::vector<std::int32_t>> neighbours(n);
    for (std::int32_t i = 1; i < n - 1; ++i) {
      neighbours[0].push_back(i);
      neighbours[i].push_back(0);
      if (i + 1 < n - 1) {
        neighbours[i].push_back(i + 1);
        neighbours[i + 1].push_back(i);
      }
    }
    std::vector<std::int32_t> nv(n, 3);
    nv[5] = 1;
    nv[7] = 8;
    TestModel m(neighbours, nv);
    m.varyPotentials();
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t k = 0; k < m.model.lambda[i].size(); ++k)
        m.model.lambda[i][k] = 0.2 + 0.1 * ((i + neighbours[i][k]) % 9);
    // A few distinct weights: a factor per weight class.
    const std::size_t classes = expectSameRuns(m.model, 50000, "hub");
    EXPECT_GT(classes, 0u);
    EXPECT_LT(classes, m.model.lambda.numEntries() * sizeof(double));
  }
  {
    TestModel m(testing::gridNeighbours(250, 160), std::vector<std::int32_t>(40000, 3), 1.2);
    m.varyPotentials();
    expectSameRuns(m.model, 100000, "grid past the single-value node draw");
    // A weight of its own for every entry, more than get weight classes; a
    // sweep at one temperature builds the table of entry factors.
    double* weight = m.model.lambda.data();
    for (std::size_t e = 0; e < m.model.lambda.numEntries(); ++e)
      weight[e] = 0.5 + static_cast<double>(e) * 1e-6;
    EXPECT_GE(expectSameRuns(m.model, 400000, "grid, a weight per entry"),
              m.model.lambda.numEntries() * sizeof(double));
  }
}

// With huge pages switched off, the step's arrays (records and cells) take
// exactly their bytes; with them on, arrays of 2 MB or more are rounded up
// to whole huge pages on Linux.
TEST(FastStep, HugePagesOffLeavesEveryArrayItsOwnSize) {
  TestModel m(testing::gridNeighbours(1100, 1000), std::vector<std::int32_t>(1100000, 2));
  const std::size_t n = 1100000;
  const std::size_t exact = n * NodeRecords::layoutFor(m.model, false).stride + n * sizeof(LabelCell);
  for (const bool huge_pages : {false, true}) {
    LcgSource source;
    Metropolis sampler(&m.model, Labelling(n, 0), source);
    MetropolisTestPeer::setHugePages(sampler, huge_pages);
    sampler.step();
    if (!huge_pages) {
      EXPECT_EQ(MetropolisTestPeer::stepBytes(sampler), exact);
    } else {
      EXPECT_GE(MetropolisTestPeer::stepBytes(sampler), exact);
      EXPECT_LT(MetropolisTestPeer::stepBytes(sampler), exact + 2 * kHugePageBytes);
    }
  }
}

// The models whose records or cells take another form: more neighbours than
// a record holds, more values than it holds potentials for, labels that the
// cells cannot hold, a label outside its node's range.
TEST(FastStep, MakesThePlainStepsMovesOnEveryFormOfRecordAndCell) {
  {
    // The 6-neighbour volume, 3 labels: potentials in the records.
    const std::int32_t side = 12;
    std::vector<std::vector<std::int32_t>> neighbours(side * side * side);
    for (std::int32_t z = 0; z < side; ++z)
      for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
          const std::int32_t i = (z * side + y) * side + x;
          for (const std::int32_t j : {x > 0 ? i - 1 : -1, x + 1 < side ? i + 1 : -1, y > 0 ? i - side : -1,
                                       y + 1 < side ? i + side : -1, z > 0 ? i - side * side : -1,
                                       z + 1 < side ? i + side * side : -1})
            if (j >= 0) neighbours[i].push_back(j);
        }
    TestModel m(neighbours, std::vector<std::int32_t>(neighbours.size(), 3), 0.7);
    m.varyPotentials();
    expectSameRuns(m.model, 60000, "volume, 3 labels");
  }
  {
    // A sparse random graph with lists of 0 to about 16 (past a record's
    // slots), 20 values a node (potentials read from the model), weights in
    // a few classes.
    const std::int32_t n = 3000;
    std::vector<std::vector<std::int32_t>> neighbours(n);
    std::uint32_t hash = 99u;
    for (std::int32_t e = 0; e < 2 * n; ++e) {
      const std::int32_t a = advanceLcgState(hash) % n;
      const std::int32_t b = (a < 50 ? advanceLcgState(hash) : advanceLcgState(hash) % 200) % n;
      if (a == b) continue;
      neighbours[a].push_back(b);
      neighbours[b].push_back(a);
    }
    TestModel m(neighbours, std::vector<std::int32_t>(n, 20));
    m.varyPotentials();
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t k = 0; k < m.model.lambda[i].size(); ++k)
        m.model.lambda[i][k] = 0.25 * (1 + (i + neighbours[i][k]) % 5);
    expectSameRuns(m.model, 60000, "random graph, 20 labels, weight classes");
  }
  {
    // Four hubs joined to 70000 nodes each: lists longer than a record
    // counts, which the step reads from the adjacency.
    const std::int32_t leaves = 70000;
    std::vector<std::vector<std::int32_t>> neighbours(leaves + 4);
    for (std::int32_t hub = 0; hub < 4; ++hub)
      for (std::int32_t leaf = 4; leaf < leaves + 4; ++leaf) {
        neighbours[hub].push_back(leaf);
        neighbours[leaf].push_back(hub);
      }
    // The edges past a record's count of a list decide the hubs' moves.
    TestModel m(neighbours, std::vector<std::int32_t>(neighbours.size(), 2), 1e-6);
    m.varyPotentials();
    for (std::int32_t leaf = 4 + kLongList; leaf < leaves + 4; ++leaf)
      for (std::int32_t hub = 0; hub < 4; ++hub) {
        m.model.lambda[hub][leaf - 4] = 2.0;
        m.model.lambda[leaf][hub] = 2.0;
      }
    expectSameRuns(m.model, 400000, "four hubs of 70000 neighbours");
  }
  {
    // 70 values a node: more than the table of running proposal sums holds.
    TestModel m(testing::gridNeighbours(15, 15), std::vector<std::int32_t>(225, 70), 0.05);
    m.varyPotentials();
    expectSameRuns(m.model, 30000, "grid, 70 labels");
  }
  {
    // 300 values a node, labels past what a cell holds: the chain keeps its
    // int32 labels.
    TestModel m(testing::gridNeighbours(20, 20), std::vector<std::int32_t>(400, 300), 0.01);
    m.varyPotentials();
    Labelling start(400);
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<std::int32_t>(i * 37 % 300);
    expectSameRuns(m.model, 30000, "grid, 300 labels", start);
  }
  {
    // A node of 2 values labelled 7, which its steps leave alone and its
    // neighbours of 9 values compare with their own.
    std::vector<std::int32_t> nv(100, 9);
    nv[55] = 2;
    TestModel m(testing::gridNeighbours(10, 10), nv, 0.4);
    m.varyPotentials();
    Labelling start(100, 7);
    const std::size_t bytes = expectSameRuns(m.model, 30000, "grid, a label outside its range", start);
    (void)bytes;
  }
}

// burnIn() counts the steps that changed a label as the plain step does, on
// label cells, on the array step (300 values) and on a model that is not a
// PottsMRF.
TEST(Metropolis, BurnInCountsTheStepsThatChangeALabel) {
  TestModel cells(testing::gridNeighbours(40, 30), std::vector<std::int32_t>(1200, 3), 0.6);
  TestModel arrays(testing::gridNeighbours(20, 20), std::vector<std::int32_t>(400, 300), 0.01);
  TestModel inner(testing::gridNeighbours(10, 10), std::vector<std::int32_t>(100, 2), 0.5);
  ForwardingMRF generic(inner.model);
  for (MRF* model : {static_cast<MRF*>(&cells.model), static_cast<MRF*>(&arrays.model),
                     static_cast<MRF*>(&generic)}) {
    const Labelling start(static_cast<std::size_t>(model->num_nodes), 0);
    LcgSource fast_source, plain_source;
    Metropolis fast(model, start, fast_source);
    fast.count_changes = true;
    Metropolis plain(model, start, plain_source);
    for (const double temperature : {2.0, 0.7}) {
      model->setTemperature(temperature);
      fast.burning_time = 5000;
      fast.burnIn();
      for (int n = 0; n < 5000; ++n) plain.referenceStep();
    }
    EXPECT_GT(plain.changed_steps, 0u);
    EXPECT_EQ(fast.changed_steps, plain.changed_steps);
  }
}

}  // namespace
}  // namespace potts
