#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "inference/Metropolis.h"
#include "inference/random.h"
#include "test_models.h"

namespace potts {
namespace {

using testing::TestModel;

TEST(Generator, OwnSequenceFromStateOneMatchesTheWindowsRunTime) {
  resetGenerator();
  const std::vector<std::int32_t> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478};
  for (const std::int32_t value : expected) EXPECT_EQ(generatorValue(), value);
}

TEST(Metropolis, StepTakesThreeDrawsInOrderNodeValueAcceptance) {
  TestModel m(testing::pathNeighbours(4), {3, 3, 3, 3});
  Metropolis sampler(&m.model, {0, 0, 0, 0});
  // Node draw 0.5 -> node 2 (running sums 0.25, 0.5, 0.75); value draw 0 ->
  // label 1; acceptance draw 0 -> accepted.
  ScriptedGenerator script({16384, 0, 0});
  sampler.step();
  EXPECT_EQ(script.draws(), 3u);
  EXPECT_EQ(sampler.state, (Labelling{0, 0, 1, 0}));
}

}  // namespace
}  // namespace potts
