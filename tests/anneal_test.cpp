#include <gtest/gtest.h>

#include <limits>

#include "inference/random.h"
#include "mex/anneal.h"
#include "mex/host_services.h"
#include "test_models.h"

namespace potts {
namespace {

using testing::TestModel;

TEST(Anneal, EmptyScheduleReturnsTheStartAndPrintsTheLargestFiniteDouble) {
  TestModel m(testing::pathNeighbours(3), {2, 2, 2});
  RecordingHostServices host;
  ScopedHostServices scope(host);
  ScriptedGenerator script({0, 32767, 16384});
  const AnnealResult result = anneal(m.model, nullptr, nullptr, 0);
  EXPECT_EQ(script.draws(), 3u);
  EXPECT_EQ(result.best, (Labelling{0, 1, 1}));
  EXPECT_EQ(result.min_energy, std::numeric_limits<double>::max());
  const std::string printed = host.printed();
  EXPECT_EQ(printed.size(), std::string("energy found: \n").size() + 314);
}

}  // namespace
}  // namespace potts
