#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "inference/step/pair_factors.h"
#include "metropolis_test_peer.h"

namespace potts {
namespace {

enum class Source { kUniform, kDirect, kClasses, kEntries };

const char* nameOf(Source source) {
  switch (source) {
    case Source::kUniform: return "uniform";
    case Source::kDirect: return "direct";
    case Source::kClasses: return "classes";
    case Source::kEntries: return "entries";
  }
  return "?";
}

template <class Factors>
Source sourceOf(const Factors&) {
  if constexpr (std::is_same_v<Factors, UniformFactor>) return Source::kUniform;
  if constexpr (std::is_same_v<Factors, DirectFactors>) return Source::kDirect;
  if constexpr (std::is_same_v<Factors, ClassFactors>) return Source::kClasses;
  if constexpr (std::is_same_v<Factors, EntryFactors>) return Source::kEntries;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Stage {
  double temperature;
  std::int64_t steps;
  Source expected;
};

struct FactorsCase {
  std::string name;
  std::vector<double> weights;
  std::int32_t num_nodes;
  std::vector<Stage> stages;
};

// `count` weights that take `distinct` values in turn.
std::vector<double> cycling(std::size_t count, std::size_t distinct) {
  std::vector<double> weights(count);
  for (std::size_t e = 0; e < count; ++e) weights[e] = 0.25 + 0.001 * static_cast<double>(e % distinct);
  return weights;
}

// For each stage in turn: the source that the stage gets, every entry's
// factor against exp(-(w / T)) bit for bit, and the memory of the tables:
// none before a table is built, less than a factor per entry for classes,
// at least that for a factor per entry.
TEST(PairFactors, EachStageGetsTheSourceThatRepaysItAndTheFactorsOfItsTemperature) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<FactorsCase> cases = {
      {"uniform weight", std::vector<double>(16, 0.7), 8,
       {{1.0, 1, Source::kUniform}, {0.5, 100, Source::kUniform}, {0.5, 1, Source::kUniform}}},
      {"no entries", {}, 8, {{1.0, 100, Source::kUniform}}},
      // A stage of fewer steps than nodes at a new temperature: direct
      // factors; the steps at one temperature add up until they repay a
      // table, and a new temperature starts the count afresh.
      {"few weights: classes", cycling(64, 3), 32,
       {{1.0, 31, Source::kDirect},
        {1.0, 1, Source::kClasses},
        {1.0, 5, Source::kClasses},
        {2.0, 5, Source::kDirect},
        {2.0, 40, Source::kClasses},
        {1.0, 32, Source::kClasses}}},
      {"short stages at changing temperatures never repay a table", cycling(64, 3), 100,
       {{1.0, 60, Source::kDirect},
        {0.5, 60, Source::kDirect},
        {1.0, 60, Source::kDirect},
        {0.5, 99, Source::kDirect}}},
      // 16 entries: 16 class numbers of 2 bytes and 2 doubles per class
      // against 16 factors of 8 bytes: 5 classes take less, 6 as much.
      {"memory rule: 5 classes of 16 entries pay", cycling(16, 5), 4, {{1.0, 4, Source::kClasses}}},
      {"memory rule: 6 classes of 16 entries do not", cycling(16, 6), 4, {{1.0, 4, Source::kEntries}}},
      // Enough entries that the memory rule would keep classes: only the
      // count decides.
      {"the most classes", cycling(300000, PairFactors::kMaxWeightClasses), 1000,
       {{1.0, 1000, Source::kClasses}, {0.3, 2000, Source::kClasses}}},
      {"one weight more than gets classes", cycling(300000, PairFactors::kMaxWeightClasses + 1), 1000,
       {{1.0, 1000, Source::kEntries}, {0.3, 2000, Source::kEntries}}},
      // Weights told apart by their bits, infinity among them.
      {"signed zeros and infinity", {0.0, -0.0, kInf, 1.5, 0.0, -0.0, kInf, 1.5, 0.0, 1.5, 1.5, 1.5}, 2,
       {{1.0, 1, Source::kDirect}, {1.0, 1, Source::kClasses}, {-0.5, 2, Source::kClasses}}},
  };
  for (const FactorsCase& c : cases) {
    PairFactors factors(c.weights.data(), c.weights.size(), c.num_nodes);
    bool table_built = false;
    for (std::size_t s = 0; s < c.stages.size(); ++s) {
      const Stage& stage = c.stages[s];
      const std::string where = c.name + ", stage " + std::to_string(s);
      Source got{};
      std::size_t wrong = 0;
      factors.forStage(stage.temperature, stage.steps, [&](const auto& f) {
        got = sourceOf(f);
        for (std::size_t e = 0; e < c.weights.size(); ++e)
          wrong += !sameBits(f(e), std::exp(-(c.weights[e] / stage.temperature)));
      });
      EXPECT_EQ(nameOf(got), std::string(nameOf(stage.expected))) << where;
      EXPECT_EQ(wrong, 0u) << where;

      const std::size_t bytes = MetropolisTestPeer::bytes(factors);
      const std::size_t per_entry = c.weights.size() * sizeof(double);
      table_built = table_built || got == Source::kClasses || got == Source::kEntries;
      if (!table_built) {
        EXPECT_EQ(bytes, 0u) << where;
      } else if (got == Source::kClasses) {
        EXPECT_GT(bytes, 0u) << where;
        EXPECT_LT(bytes, per_entry) << where;
      } else if (got == Source::kEntries) {
        EXPECT_GE(bytes, per_entry) << where;
      }
    }
  }
}

// The classes are found once: a change of temperature recomputes the
// factors in the tables it has, and takes no more memory.
TEST(PairFactors, AChangeOfTemperatureKeepsTheTablesSize) {
  for (const std::size_t distinct : {std::size_t{3}, PairFactors::kMaxWeightClasses + 1}) {
    const std::vector<double> weights = cycling(200000, distinct);
    PairFactors factors(weights.data(), weights.size(), 10);
    std::vector<std::size_t> sizes;
    for (const double temperature : {1.0, 0.5, 0.25, 1.0}) {
      factors.forStage(temperature, 10, [](const auto&) {});
      sizes.push_back(MetropolisTestPeer::bytes(factors));
    }
    EXPECT_EQ(sizes, std::vector<std::size_t>(4, sizes[0])) << distinct << " distinct weights";
  }
}

}  // namespace
}  // namespace potts
