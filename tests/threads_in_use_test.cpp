// The count of threads a call's pieces take, fed pieces whose speed and
// waiting are made up: kept on an idle machine, halved where waiting is
// high and fewer threads go faster, tried up again now and then, and
// unmoved by pieces that ran on fewer threads than allowed.
#include <gtest/gtest.h>

#include <functional>

#include "run/threads_in_use.h"

namespace potts {
namespace {

// Pieces of 10 ms each on the count allowed, at the steps a second and
// the share of time in waits that `machine` gives for that count; the
// counts allowed, piece after piece.
std::vector<int> run(ThreadsInUse& threads, int pieces, const std::function<std::pair<double, double>(int)>& machine) {
  std::vector<int> allowed;
  for (int k = 0; k < pieces; ++k) {
    const int count = threads.allowed();
    const auto [rate, share] = machine(count);
    const double seconds = 0.01;
    threads.ranPiece(count, static_cast<std::int64_t>(rate * seconds), seconds, share * count * seconds);
    allowed.push_back(threads.allowed());
  }
  return allowed;
}

TEST(ThreadsInUse, AnIdleMachineKeepsTheTeam) {
  ThreadsInUse threads(8, 8);
  const auto allowed = run(threads, 300, [](int count) { return std::make_pair(1e8 * count, 0.05); });
  EXPECT_EQ(allowed, std::vector<int>(300, 8));
}

TEST(ThreadsInUse, FewerWhereWaitingIsHighAndFewerAreFaster) {
  // Each thread beyond two slows the others down: two is fastest.
  const auto busy = [](int count) { return std::make_pair(count <= 2 ? 1e8 * count : 2e8 / (count - 1), 0.6); };
  ThreadsInUse threads(8, 8);
  const auto allowed = run(threads, 400, busy);
  EXPECT_EQ(allowed[0], 4);  // tried at once
  EXPECT_EQ(allowed[1], 4);  // kept: faster
  EXPECT_EQ(allowed[2], 2);
  EXPECT_EQ(allowed[3], 2);
  EXPECT_EQ(allowed[4], 1);  // tried: slower, so back to two
  EXPECT_EQ(allowed[5], 2);
  // From there on mostly two, with tries of one and four ever rarer.
  int tries = 0;
  for (std::size_t k = 6; k < allowed.size(); ++k) tries += allowed[k] != 2;
  EXPECT_GT(tries, 2);
  EXPECT_LT(tries, 20);
}

TEST(ThreadsInUse, UpAgainWhereMoreAreFaster) {
  // No core was idle at the start; then the machine is idle.
  ThreadsInUse threads(8, 0);
  EXPECT_EQ(threads.allowed(), 1);
  const auto allowed = run(threads, 60, [](int count) { return std::make_pair(1e8 * count, 0.05); });
  EXPECT_EQ(allowed[4], 2);  // after 0.05 s
  EXPECT_EQ(allowed.back(), 8);
}

TEST(ThreadsInUse, PiecesOnFewerThreadsSayNothing) {
  ThreadsInUse threads(8, 8);
  for (int k = 0; k < 50; ++k) threads.ranPiece(3, 1000000, 0.01, 0.03);  // share 1 on 3 threads
  threads.ranPiece(8, 0, 0.01, 0.0);
  threads.ranPiece(8, 1000000, 0.0, 0.0);
  EXPECT_EQ(threads.allowed(), 8);
}

}  // namespace
}  // namespace potts
