// Burn-ins on several threads against one thread: the same history of
// moves, step by step, the same labels and generator state after them, on
// grids, volumes, random graphs, hubs, 2 to 300 labels, weights that
// differ, temperatures that change between burn-ins, burn-ins shorter than
// a window, and models of one and two nodes; with 2 to 16 threads, more
// than this machine may have cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/Metropolis.h"
#include "metropolis_test_peer.h"
#include "test_models.h"

namespace potts {
namespace {

using testing::TestModel;

struct Chain {
  std::vector<Move> history;
  Labelling labels;
  std::uint32_t generator;
  std::uint64_t changed;
  bool graph_regions = false;  // whether the last burn-in on threads ran regions of the graph's order
};

// The burn-ins on threads: all on the given count, on the regions the
// sampler's own rule picks for the model, or on those of an order of the
// graph whatever the numbering; or with the given count as the most, the
// count and the regions as the sampler chooses them for each burn-in.
enum class Regions { kOwnRule, kGraph, kChosen };

// Burn-ins of the given lengths, each at its own temperature, from label 0
// everywhere, on `threads` threads (1: no team).
Chain runBurnIns(PottsMRF& model, int threads, const std::vector<std::int32_t>& lengths,
                 Regions regions = Regions::kOwnRule) {
  model.setTemperature(1.0);
  LcgSource source;
  source.state = 12345;
  Metropolis sampler(&model, Labelling(static_cast<std::size_t>(model.num_nodes), 0), source);
  sampler.count_changes = true;
  std::unique_ptr<ThreadTeam> team;
  if (threads > 1) {
    team = std::make_unique<ThreadTeam>(threads);
    sampler.team = team.get();
    if (regions == Regions::kChosen)
      sampler.max_threads = threads;
    else
      MetropolisTestPeer::forceThreads(sampler, threads);
    if (regions == Regions::kGraph) MetropolisTestPeer::forceGraphRegions(sampler);
  }
  Chain chain;
  const double temperatures[] = {3.0, 1.0, 0.4, 0.4, 2.0, 0.15};
  for (std::size_t b = 0; b < lengths.size(); ++b) {
    model.setTemperature(temperatures[b % 6]);
    sampler.burning_time = lengths[b];
    MetropolisTestPeer::burnIn(sampler, [&](const Move& move) { chain.history.push_back(move); });
  }
  sampler.getState(chain.labels);
  chain.generator = source.state;
  chain.changed = sampler.changed_steps;
  chain.graph_regions = sampler.lastPlan() != nullptr && sampler.lastPlan()->marksNodes();
  return chain;
}

std::size_t firstDifference(const std::vector<Move>& a, const std::vector<Move>& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n].node == b[n].node && a[n].label == b[n].label) ++n;
  return n;
}

void expectSameChain(PottsMRF& model, const std::string& name, const std::vector<std::int32_t>& lengths,
                     Regions regions = Regions::kOwnRule) {
  const Chain one = runBurnIns(model, 1, lengths);
  for (const int threads : {2, 3, 4, 8, 16}) {
    SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads");
    const Chain many = runBurnIns(model, threads, lengths, regions);
    if (regions == Regions::kGraph) {
      EXPECT_TRUE(many.graph_regions);
    }
    ASSERT_EQ(many.history.size(), one.history.size());
    EXPECT_EQ(firstDifference(many.history, one.history), one.history.size()) << "the first step that differs";
    EXPECT_EQ(many.labels, one.labels);
    EXPECT_EQ(many.generator, one.generator);
    EXPECT_EQ(many.changed, one.changed);
  }
}

// Long burn-ins (several windows), short ones (less than a window, less
// than a step per thread) and one of a single step.
const std::vector<std::int32_t> kLengths = {300000, 5000, 1, 17, 120000, 70000};

std::vector<std::vector<std::int32_t>> volumeNeighbours(std::int32_t side) {
  std::vector<std::vector<std::int32_t>> neighbours(static_cast<std::size_t>(side) * side * side);
  const auto at = [side](std::int32_t x, std::int32_t y, std::int32_t z) { return (z * side + y) * side + x; };
  for (std::int32_t z = 0; z < side; ++z)
    for (std::int32_t y = 0; y < side; ++y)
      for (std::int32_t x = 0; x < side; ++x) {
        auto& list = neighbours[static_cast<std::size_t>(at(x, y, z))];
        if (z > 0) list.push_back(at(x, y, z - 1));
        if (y > 0) list.push_back(at(x, y - 1, z));
        if (x > 0) list.push_back(at(x - 1, y, z));
        if (x + 1 < side) list.push_back(at(x + 1, y, z));
        if (y + 1 < side) list.push_back(at(x, y + 1, z));
        if (z + 1 < side) list.push_back(at(x, y, z + 1));
      }
  return neighbours;
}

// Mean degree about 4, edges listed at both ends.
std::vector<std::vector<std::int32_t>> randomGraph(std::int32_t n, std::uint32_t seed) {
  std::vector<std::vector<std::int32_t>> neighbours(static_cast<std::size_t>(n));
  LcgSource random;
  random.state = seed;
  for (std::int32_t e = 0; e < 2 * n; ++e) {
    const std::int32_t i = (random.next() * 32768 + random.next()) % n;
    const std::int32_t j = (random.next() * 32768 + random.next()) % n;
    if (i == j) continue;
    neighbours[static_cast<std::size_t>(i)].push_back(j);
    neighbours[static_cast<std::size_t>(j)].push_back(i);
  }
  return neighbours;
}

// Weights that differ from edge to edge, the same at both ends.
void varyWeights(TestModel& m) {
  for (std::int32_t i = 0; i < m.model.num_nodes; ++i) {
    const auto list = (*m.model.adj)[i];
    for (std::int32_t k = 0; k < list.size(); ++k) {
      const std::int32_t j = list[k];
      m.model.lambda[i][k] = 0.2 + static_cast<double>((std::min(i, j) * 31 + std::max(i, j) * 7) % 13) / 10.0;
    }
  }
}

TEST(ParallelBurnIn, GridsMoveAsOneThread) {
  {
    TestModel m(testing::gridNeighbours(120, 100), std::vector<std::int32_t>(12000, 2), 0.8);
    m.varyPotentials();
    expectSameChain(m.model, "grid 120 x 100, 2 labels", kLengths);
  }
  {
    TestModel m(testing::gridNeighbours(90, 90), std::vector<std::int32_t>(8100, 8), 0.5);
    m.varyPotentials();
    varyWeights(m);
    expectSameChain(m.model, "grid 90 x 90, 8 labels, weights that differ", kLengths);
  }
  {
    // More nodes than one generator value tells apart: two values a node.
    TestModel m(testing::gridNeighbours(200, 200), std::vector<std::int32_t>(40000, 3), 0.7);
    m.varyPotentials();
    expectSameChain(m.model, "grid 200 x 200, 3 labels", kLengths);
  }
}

TEST(ParallelBurnIn, VolumesGraphsAndHubsMoveAsOneThread) {
  {
    TestModel m(volumeNeighbours(24), std::vector<std::int32_t>(24 * 24 * 24, 3), 0.6);
    m.varyPotentials();
    varyWeights(m);
    expectSameChain(m.model, "volume 24^3, 3 labels", kLengths);
  }
  {
    TestModel m(randomGraph(6000, 7), std::vector<std::int32_t>(6000, 2), 0.9);
    m.varyPotentials();
    expectSameChain(m.model, "random graph, 6000 nodes", {100000, 333, 40000});
  }
  {
    // Two hubs joined to every node, so that every region borders every other.
    auto neighbours = testing::gridNeighbours(60, 60);
    for (std::int32_t hub : {0, 1800}) {
      for (std::int32_t i = 0; i < 3600; ++i) {
        if (i == hub || std::find(neighbours[hub].begin(), neighbours[hub].end(), i) != neighbours[hub].end()) continue;
        neighbours[static_cast<std::size_t>(hub)].push_back(i);
        neighbours[static_cast<std::size_t>(i)].push_back(hub);
      }
    }
    TestModel m(neighbours, std::vector<std::int32_t>(3600, 4), 0.05);
    m.varyPotentials();
    expectSameChain(m.model, "grid with two hubs", {60000, 9, 30000});
  }
}

// Lists that hold an entry whose other end does not list it back: such a
// node reads a label that its neighbour's steps never wait for, so the
// threads must order both ends' steps as if the entry were listed twice.
TEST(ParallelBurnIn, OneSidedListsMoveAsOneThread) {
  {
    // A 128 x 128 grid whose row 63 (the last of the first half) drops its
    // entries into row 64, which still lists it.
    auto neighbours = testing::gridNeighbours(128, 128);
    for (std::int32_t i = 63 * 128; i < 64 * 128; ++i) {
      auto& list = neighbours[static_cast<std::size_t>(i)];
      list.erase(std::remove_if(list.begin(), list.end(), [](std::int32_t j) { return j >= 64 * 128; }), list.end());
    }
    TestModel m(neighbours, std::vector<std::int32_t>(128 * 128, 2), 0.8);
    m.varyPotentials();
    expectSameChain(m.model, "grid 128 x 128, half a border listed at one end", kLengths);
  }
  for (const std::uint32_t seed : {11u, 12u}) {
    // Every entry of a grid and a random graph dropped at one of its ends
    // with probability one half: one-sided entries at every border.
    for (const bool grid : {true, false}) {
      auto neighbours = grid ? testing::gridNeighbours(150, 100) : randomGraph(15000, seed);
      LcgSource random;
      random.state = seed;
      for (std::size_t i = 0; i < neighbours.size(); ++i) {
        auto& list = neighbours[i];
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](std::int32_t j) { return static_cast<std::size_t>(j) > i && random.next() % 2 == 0; }),
                   list.end());
      }
      TestModel m(neighbours, std::vector<std::int32_t>(neighbours.size(), 3), 0.6);
      m.varyPotentials();
      expectSameChain(m.model, std::string(grid ? "grid" : "random graph") + " with one-sided entries, seed " +
                                   std::to_string(seed),
                      {200000, 77, 50000});
    }
  }
}

TEST(ParallelBurnIn, SmallModelsAndManyLabelsMoveAsOneThread) {
  {
    TestModel m(testing::pathNeighbours(2), std::vector<std::int32_t>(2, 2), 1.0);
    m.varyPotentials();
    expectSameChain(m.model, "two nodes", {5000, 3, 20000});
  }
  {
    TestModel m(testing::isolatedNodes(1), std::vector<std::int32_t>(1, 3), 1.0);
    m.varyPotentials();
    expectSameChain(m.model, "one node", {5000, 1});
  }
  {
    // 300 values: the array step, which stays on one thread.
    TestModel m(testing::gridNeighbours(20, 20), std::vector<std::int32_t>(400, 300), 0.01);
    m.varyPotentials();
    expectSameChain(m.model, "grid, 300 labels", {40000, 7});
  }
}

// Node i numbered by tiles of `tile` x `tile` nodes of a width x height
// grid numbered row by row, each tile's nodes one after another, the tiles
// in random order.
std::vector<std::int32_t> tileNumbering(std::int32_t width, std::int32_t height, std::int32_t tile, std::uint32_t seed) {
  const std::int32_t across = (width + tile - 1) / tile, down = (height + tile - 1) / tile;
  const std::vector<std::int32_t> order = testing::randomNumbering(across * down, seed);
  std::vector<std::int32_t> first(order.size() + 1, 0);
  std::vector<std::int32_t> tiles(order.size());
  for (std::size_t t = 0; t < order.size(); ++t) tiles[static_cast<std::size_t>(order[t])] = static_cast<std::int32_t>(t);
  const auto sizeOf = [&](std::int32_t t) {
    return std::min(tile, height - t / across * tile) * std::min(tile, width - t % across * tile);
  };
  for (std::size_t k = 0; k < tiles.size(); ++k) first[k + 1] = first[k] + sizeOf(tiles[k]);
  std::vector<std::int32_t> to(static_cast<std::size_t>(width) * height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      const std::int32_t t = y / tile * across + x / tile;
      const std::int32_t cols = std::min(tile, width - x / tile * tile);
      to[static_cast<std::size_t>(y) * width + x] = first[static_cast<std::size_t>(order[static_cast<std::size_t>(t)])] + y % tile * cols + x % tile;
    }
  return to;
}

// A triangulated grid (each square cut by a diagonal, as a mesh of a
// surface) with `extra` nodes joined to 12 to 20 others, so that some lists
// run past the records' slots.
std::vector<std::vector<std::int32_t>> meshNeighbours(std::int32_t side, std::int32_t extra) {
  auto neighbours = testing::gridNeighbours(side, side);
  for (std::int32_t y = 0; y + 1 < side; ++y)
    for (std::int32_t x = 0; x + 1 < side; ++x) {
      const std::int32_t a = y * side + x, b = (y + 1) * side + x + 1;
      neighbours[static_cast<std::size_t>(a)].push_back(b);
      neighbours[static_cast<std::size_t>(b)].push_back(a);
    }
  for (std::int32_t e = 0; e < extra; ++e) {
    const std::int32_t hub = (e * 7919) % (side * side);
    for (std::int32_t k = 0; k < 12 + e % 9; ++k) {
      const std::int32_t j = (hub + 3 * side + k * 101) % (side * side);
      auto& list = neighbours[static_cast<std::size_t>(hub)];
      if (j == hub || std::find(list.begin(), list.end(), j) != list.end()) continue;
      list.push_back(j);
      neighbours[static_cast<std::size_t>(j)].push_back(hub);
    }
  }
  return neighbours;
}

// Regions cut from an order of the graph, the records and cells moved into
// it: grids, volumes and meshes in random and tiled numberings, graphs of
// several parts with isolated nodes, hubs, and models whose regions are a
// node or two, or empty.
TEST(ParallelBurnIn, GraphRegionsMoveAsOneThread) {
  {
    const auto neighbours = testing::renumbered(testing::gridNeighbours(120, 100), testing::randomNumbering(12000, 5));
    TestModel m(neighbours, std::vector<std::int32_t>(12000, 2), 0.8);
    m.varyPotentials();
    expectSameChain(m.model, "grid 120 x 100 numbered at random", kLengths, Regions::kGraph);
  }
  {
    const auto neighbours = testing::renumbered(testing::gridNeighbours(128, 96), tileNumbering(128, 96, 16, 6));
    TestModel m(neighbours, std::vector<std::int32_t>(128 * 96, 3), 0.7);
    m.varyPotentials();
    varyWeights(m);
    expectSameChain(m.model, "grid 128 x 96 numbered by tiles, weights that differ", kLengths, Regions::kGraph);
  }
  {
    // Two values a node, and weights that differ.
    const auto neighbours = testing::renumbered(testing::gridNeighbours(200, 200), testing::randomNumbering(40000, 7));
    TestModel m(neighbours, std::vector<std::int32_t>(40000, 2), 0.7);
    m.varyPotentials();
    varyWeights(m);
    expectSameChain(m.model, "grid 200 x 200 numbered at random", kLengths, Regions::kGraph);
  }
  {
    const auto neighbours = testing::renumbered(volumeNeighbours(20), testing::randomNumbering(8000, 8));
    TestModel m(neighbours, std::vector<std::int32_t>(8000, 3), 0.6);
    m.varyPotentials();
    expectSameChain(m.model, "volume 20^3 numbered at random", kLengths, Regions::kGraph);
  }
  {
    const auto neighbours = testing::renumbered(meshNeighbours(90, 40), testing::randomNumbering(8100, 9));
    TestModel m(neighbours, std::vector<std::int32_t>(8100, 2), 0.5);
    m.varyPotentials();
    varyWeights(m);
    expectSameChain(m.model, "mesh with long lists, numbered at random", kLengths, Regions::kGraph);
  }
  {
    // A grid, a ring and isolated nodes, all mixed up: parts one after
    // another in the order.
    auto neighbours = testing::gridNeighbours(60, 50);
    const std::int32_t ring = 3000, isolated = 3400;
    neighbours.resize(isolated + 150);
    for (std::int32_t i = ring; i < isolated; ++i) {
      const std::int32_t next = i + 1 < isolated ? i + 1 : ring;
      neighbours[static_cast<std::size_t>(i)].push_back(next);
      neighbours[static_cast<std::size_t>(next)].push_back(i);
    }
    const auto mixed = testing::renumbered(neighbours, testing::randomNumbering(isolated + 150, 10));
    TestModel m(mixed, std::vector<std::int32_t>(mixed.size(), 3), 0.9);
    m.varyPotentials();
    expectSameChain(m.model, "parts and isolated nodes", {100000, 333, 40000}, Regions::kGraph);
  }
  {
    TestModel m(testing::renumbered(randomGraph(6000, 7), testing::randomNumbering(6000, 11)),
                std::vector<std::int32_t>(6000, 2), 0.9);
    m.varyPotentials();
    expectSameChain(m.model, "random graph", {100000, 333, 40000}, Regions::kGraph);
  }
  {
    // One-sided entries, and a hub joined to every node.
    auto neighbours = testing::gridNeighbours(60, 60);
    for (std::int32_t i = 1; i < 3600; ++i) {
      if (std::find(neighbours[0].begin(), neighbours[0].end(), i) != neighbours[0].end()) continue;
      neighbours[0].push_back(i);
      neighbours[static_cast<std::size_t>(i)].push_back(0);
    }
    LcgSource random;
    random.state = 13;
    for (std::size_t i = 0; i < neighbours.size(); ++i) {
      auto& list = neighbours[i];
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](std::int32_t j) { return static_cast<std::size_t>(j) > i && random.next() % 3 == 0; }),
                 list.end());
    }
    TestModel m(testing::renumbered(neighbours, testing::randomNumbering(3600, 12)), std::vector<std::int32_t>(3600, 4), 0.1);
    m.varyPotentials();
    expectSameChain(m.model, "hub and one-sided entries", {60000, 9, 30000}, Regions::kGraph);
  }
  for (const std::int32_t n : {2, 5, 20}) {
    // Regions of a node or two, and empty ones on 16 threads.
    TestModel m(testing::renumbered(testing::pathNeighbours(n), testing::randomNumbering(n, 14)),
                std::vector<std::int32_t>(static_cast<std::size_t>(n), 3), 1.0);
    m.varyPotentials();
    expectSameChain(m.model, std::to_string(n) + " nodes on a path", {5000, 3, 20000}, Regions::kGraph);
  }
}

// Lists held at one end only in numberings that follow no geometry: the
// searches of the graph's order then miss nodes (the first search's start
// where nobody lists it, whole runs of a path whose entries point one way),
// and every node must still get a place and move as on one thread, on the
// regions the sampler's own rule picks and on those of the graph's order.
struct OneSidedCase {
  std::string name;
  std::vector<std::vector<std::int32_t>> neighbours;
};

std::vector<OneSidedCase> oneSidedCases() {
  std::vector<OneSidedCase> cases;
  cases.push_back({"path numbered at random, entries at lower ends",
                   testing::heldAtLowerEnds(testing::renumbered(testing::pathNeighbours(20000), testing::randomNumbering(20000, 21)))});
  cases.push_back({"grid numbered at random, entries at lower ends",
                   testing::heldAtLowerEnds(testing::renumbered(testing::gridNeighbours(128, 128), testing::randomNumbering(16384, 22)))});
  {
    // A grid numbered from 1, and node 0 listing node 1, which lists it not.
    auto grid = testing::gridNeighbours(100, 100);
    std::vector<std::vector<std::int32_t>> neighbours(1, std::vector<std::int32_t>{1});
    for (auto& list : grid) {
      for (std::int32_t& j : list) ++j;
      neighbours.push_back(std::move(list));
    }
    cases.push_back({"node 0 lists a grid that lists it not", std::move(neighbours)});
  }
  {
    // Stars whose hubs list their leaves and nothing lists a hub: each
    // leaf is a part of its own for the far node's search.
    std::vector<std::vector<std::int32_t>> neighbours(12000);
    for (std::int32_t hub = 0; hub < 12000; hub += 100)
      for (std::int32_t leaf = hub + 1; leaf < hub + 100; ++leaf) neighbours[static_cast<std::size_t>(hub)].push_back(leaf);
    cases.push_back({"stars listed at their hubs, numbered at random",
                     testing::renumbered(neighbours, testing::randomNumbering(12000, 23))});
  }
  return cases;
}

TEST(ParallelBurnIn, OneSidedListsInAnyNumberingMoveAsOneThread) {
  for (OneSidedCase& c : oneSidedCases()) {
    TestModel m(c.neighbours, std::vector<std::int32_t>(c.neighbours.size(), 2), 0.8);
    m.varyPotentials();
    const std::vector<std::int32_t> lengths = {150000, 77, 40000};
    expectSameChain(m.model, c.name, lengths);
    expectSameChain(m.model, c.name + ", the graph's regions", lengths, Regions::kGraph);
  }
}

// Each node's place, checked to be a permutation.
void expectPermutation(const GraphOrder& order, std::int32_t num_nodes) {
  std::vector<bool> seen(static_cast<std::size_t>(num_nodes), false);
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    const std::int32_t place = order.places()[i];
    ASSERT_TRUE(place >= 0 && place < num_nodes && !seen[static_cast<std::size_t>(place)]) << "node " << i;
    seen[static_cast<std::size_t>(place)] = true;
    ASSERT_EQ(order.nodes()[place], i);
  }
}

// Every node has a place, whatever the lists miss; on a path of 200000
// nodes whose entries point one way, in time linear in its size (a search
// from every start that a far node's search misses would take minutes).
TEST(GraphOrder, EveryNodeHasAPlaceWhateverTheListsHold) {
  for (const OneSidedCase& c : oneSidedCases()) {
    SCOPED_TRACE(c.name);
    TestModel m(c.neighbours, std::vector<std::int32_t>(c.neighbours.size(), 2));
    expectPermutation(GraphOrder(m.model), m.model.num_nodes);
  }
  TestModel path(testing::heldAtLowerEnds(testing::renumbered(testing::pathNeighbours(200000), testing::randomNumbering(200000, 24))),
                 std::vector<std::int32_t>(200000, 2));
  expectPermutation(GraphOrder(path.model), 200000);
}

// The order of a graph: a permutation of its nodes, each part's nodes
// together, whose regions keep a grid numbered at random, or by tiles,
// about as short borders as the grid numbered row by row.
TEST(GraphOrder, RegionsOfAnyNumberingHaveShortBorders) {
  const auto rows = testing::gridNeighbours(300, 300);
  TestModel by_rows(rows, std::vector<std::int32_t>(90000, 2));
  const double row_share = ParallelPlan(by_rows.model, 8).borderShare();
  EXPECT_NEAR(ParallelPlan::sampledBorderShare(by_rows.model, 8), row_share, 0.01);
  for (const bool tiles : {false, true}) {
    SCOPED_TRACE(tiles ? "tiles" : "random");
    TestModel m(testing::renumbered(rows, tiles ? tileNumbering(300, 300, 32, 3) : testing::randomNumbering(90000, 3)),
                std::vector<std::int32_t>(90000, 2));
    EXPECT_GT(ParallelPlan(m.model, 8).borderShare(), 0.1);
    if (!tiles) {
      EXPECT_GT(ParallelPlan::sampledBorderShare(m.model, 8), 0.5);
    }
    const GraphOrder order(m.model);
    expectPermutation(order, 90000);
    for (const int regions : {2, 3, 8, 15})
      EXPECT_LT(ParallelPlan(m.model, regions, nullptr, &order).borderShare(),
                1.5 * ParallelPlan(by_rows.model, regions).borderShare() + 0.002)
          << regions << " regions";
    EXPECT_LT(ParallelPlan(m.model, 8, nullptr, &order).borderShare(), 1.5 * row_share);
  }
  {
    // Two grids and isolated nodes, mixed: each part's places one run.
    auto two = testing::gridNeighbours(40, 40);
    const auto second = testing::gridNeighbours(30, 30);
    for (const auto& list : second) {
      two.emplace_back();
      for (const std::int32_t j : list) two.back().push_back(j + 1600);
    }
    two.resize(2600);
    const std::vector<std::int32_t> to = testing::randomNumbering(2600, 4);
    TestModel m(testing::renumbered(two, to), std::vector<std::int32_t>(2600, 2));
    const GraphOrder order(m.model);
    const auto spanOf = [&](std::int32_t from, std::int32_t end) {
      std::int32_t least = 2600, most = -1;
      for (std::int32_t i = from; i < end; ++i) {
        least = std::min(least, order.places()[to[static_cast<std::size_t>(i)]]);
        most = std::max(most, order.places()[to[static_cast<std::size_t>(i)]]);
      }
      return most - least + 1;
    };
    EXPECT_EQ(spanOf(0, 1600), 1600);
    EXPECT_EQ(spanOf(1600, 2500), 900);
  }
}

// Threads only where they pay: a large model with short borders and a
// long burn-in; never a small model, a short burn-in or a random graph.
TEST(ParallelBurnIn, ThreadsOnlyWherePaying) {
  // Also whether the sampler moved its arrays into the graph's order: only
  // for threads that run on its regions.
  bool in_graph_order = false;
  const auto threadsFor = [&](PottsMRF& model, int max_threads, std::int64_t steps) {
    LcgSource source;
    Metropolis sampler(&model, Labelling(static_cast<std::size_t>(model.num_nodes), 0), source);
    sampler.max_threads = max_threads;
    const int threads = sampler.threadsFor(steps);
    in_graph_order = MetropolisTestPeer::inGraphOrder(sampler);
    return threads;
  };
  TestModel grid(testing::gridNeighbours(300, 300), std::vector<std::int32_t>(90000, 2), 1.0);
  EXPECT_EQ(threadsFor(grid.model, 8, 1 << 22), 8);
  EXPECT_EQ(threadsFor(grid.model, 1, 1 << 22), 1);
  EXPECT_EQ(threadsFor(grid.model, 64, 1 << 22), 10);  // 90000 nodes: regions of 8192 or more
  EXPECT_EQ(threadsFor(grid.model, 8, 100000), 3);      // 32768 steps a thread or more
  EXPECT_EQ(threadsFor(grid.model, 8, 20000), 1);
  TestModel small(testing::gridNeighbours(32, 32), std::vector<std::int32_t>(1024, 2), 1.0);
  EXPECT_EQ(threadsFor(small.model, 8, 1 << 22), 1);
  TestModel graph(randomGraph(100000, 3), std::vector<std::int32_t>(100000, 2), 1.0);
  EXPECT_EQ(threadsFor(graph.model, 8, 1 << 22), 1);
  EXPECT_FALSE(in_graph_order);
  EXPECT_EQ(threadsFor(grid.model, 8, 1 << 22), 8);
  EXPECT_FALSE(in_graph_order);
  // The same grid numbered at random: regions of the graph's order.
  TestModel mixed(testing::renumbered(testing::gridNeighbours(300, 300), testing::randomNumbering(90000, 2)),
                  std::vector<std::int32_t>(90000, 2), 1.0);
  EXPECT_EQ(threadsFor(mixed.model, 8, 1 << 22), 8);
  EXPECT_TRUE(in_graph_order);
  TestModel many(testing::gridNeighbours(300, 300), std::vector<std::int32_t>(90000, 300), 1.0);
  EXPECT_EQ(threadsFor(many.model, 8, 1 << 22), 1);  // off label cells
}

// Each count's regions chosen on their own, in the numbers' order or the
// graph's: a volume in its own numbering keeps it where the graph's order
// is not shorter by far (its steps there cost more than the borders
// save), and runs on fewer threads in it; the same volume numbered at
// random moves at the highest count whose borders in the graph's order
// are short enough, though a higher count asked has them too long. No
// choice changes a move.
TEST(ParallelBurnIn, EachCountChoosesItsRegionsAndMovesAsOneThread) {
  struct Case {
    std::string name;
    std::vector<std::vector<std::int32_t>> neighbours;
    int most_threads;
    int threads;  // for a burn-in of 2^20 steps
    bool moved;   // into the graph's order
  };
  const auto volume = volumeNeighbours(64);
  const std::vector<Case> cases = {
      // 8 regions of its numbers: a share of 0.22 at a border; of the
      // graph's order 0.13, not half of it; 4 regions of its numbers 0.09.
      {"volume 64^3", volume, 8, 4, false},
      // 16 regions of the graph's order: 0.27; 8: 0.13.
      {"volume 64^3 numbered at random", testing::renumbered(volume, testing::randomNumbering(64 * 64 * 64, 31)), 16, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel m(c.neighbours, std::vector<std::int32_t>(c.neighbours.size(), 2), 0.7);
    m.varyPotentials();
    {
      LcgSource source;
      Metropolis sampler(&m.model, Labelling(c.neighbours.size(), 0), source);
      sampler.max_threads = c.most_threads;
      EXPECT_EQ(sampler.threadsFor(1 << 20), c.threads);
      EXPECT_EQ(MetropolisTestPeer::inGraphOrder(sampler), c.moved);
      // Asked again, and for fewer, the choices stand.
      EXPECT_EQ(sampler.threadsFor(1 << 20), c.threads);
      sampler.max_threads = c.threads;
      EXPECT_EQ(sampler.threadsFor(1 << 20), c.threads);
    }
    // Burn-ins of 9, 1 and 4 threads' least steps: the counts they choose
    // change from one to the next.
    const std::vector<std::int32_t> lengths = {9 * 32768, 77, 4 * 32768 + 5};
    const Chain one = runBurnIns(m.model, 1, lengths);
    const Chain many = runBurnIns(m.model, c.most_threads, lengths, Regions::kChosen);
    EXPECT_EQ(many.graph_regions, c.moved);
    ASSERT_EQ(many.history.size(), one.history.size());
    EXPECT_EQ(firstDifference(many.history, one.history), one.history.size()) << "the first step that differs";
    EXPECT_EQ(many.labels, one.labels);
    EXPECT_EQ(many.generator, one.generator);
  }
}

// A change of temperature and the energy on a team give the doubles of one
// thread.
TEST(ParallelStageEnds, TemperatureAndEnergyAsOneThread) {
  TestModel shared(testing::gridNeighbours(400, 400), std::vector<std::int32_t>(160000, 3), 0.7);
  TestModel alone(testing::gridNeighbours(400, 400), std::vector<std::int32_t>(160000, 3), 0.7);
  for (TestModel* m : {&shared, &alone}) {
    m->varyPotentials();
    varyWeights(*m);
  }
  ThreadTeam team(5);
  shared.model.team = &team;
  LcgSource random;
  Labelling labels(160000);
  for (std::int32_t& label : labels) label = random.next() % 3;
  for (const double temperature : {2.0, 0.3, 0.3, 0.05, 1.7}) {
    shared.model.setTemperature(temperature);
    alone.model.setTemperature(temperature);
    ASSERT_TRUE(std::equal(shared.model.local.data(), shared.model.local.data() + shared.model.local.numEntries(),
                           alone.model.local.data()));
    EXPECT_EQ(shared.model.energy(labels), alone.model.energy(labels));
    labels[static_cast<std::size_t>(random.next())] = random.next() % 3;
  }
  shared.model.team = nullptr;
}

// An exception in a job reaches the caller, after every thread has ended;
// the team runs the next job as usual.
TEST(ThreadTeam, AFailureReachesTheCallerAndTheTeamGoesOn) {
  ThreadTeam team(4);
  std::vector<int> ran(4, 0);
  EXPECT_THROW(team.run(4,
                        [&](int index) {
                          ran[static_cast<std::size_t>(index)] = 1;
                          if (index == 2) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 1}));
  std::vector<int> again(4, 0);
  team.run(3, [&](int index) { again[static_cast<std::size_t>(index)] = index + 1; });
  EXPECT_EQ(again, (std::vector<int>{1, 2, 3, 0}));
}

// A worker that the system refuses to start after the earlier ones have
// gone to sleep: the team goes on with those that started, and its end
// wakes and joins them.
TEST(ThreadTeam, ARefusedStartLeavesASmallerTeam) {
  for (const int refused : {1, 2, 4}) {
    SCOPED_TRACE(refused);
    const auto refuse = [&](ThreadTeam& starting, int index) {
      if (index < refused) return;
      // Every worker started so far is asleep when the start fails.
      while (starting.sleepingWorkers() < index - 1) std::this_thread::yield();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const auto team = std::make_unique<ThreadTeam>(6, refuse);
    EXPECT_EQ(team->size(), refused);
    std::vector<int> ran(6, 0);
    team->run(6, [&](int index) { ran[static_cast<std::size_t>(index)] = index + 1; });
    for (int index = 0; index < 6; ++index)
      EXPECT_EQ(ran[static_cast<std::size_t>(index)], index < refused ? index + 1 : 0) << index;
  }
  // Any other failure of a start ends the construction, the workers
  // started before it stopped.
  EXPECT_THROW(ThreadTeam(4, [](ThreadTeam&, int index) { if (index == 3) throw std::runtime_error("no"); }),
               std::runtime_error);
}

// A failure on a worker in the middle of a burn-in (here thrown where it
// hands a move to the test) ends the burn-in on every thread and reaches
// the caller; the team and a new sampler on it then work as before.
TEST(ParallelBurnIn, AFailureOnAWorkerEndsTheBurnIn) {
  TestModel m(testing::gridNeighbours(200, 100), std::vector<std::int32_t>(20000, 2), 0.8);
  m.varyPotentials();
  ThreadTeam team(4);
  for (const int failing : {1, 3}) {
    SCOPED_TRACE(failing);
    LcgSource source;
    Metropolis sampler(&m.model, Labelling(20000, 0), source);
    sampler.team = &team;
    MetropolisTestPeer::forceThreads(sampler, 4);
    sampler.burning_time = 400000;
    std::atomic<int> seen{0};
    const auto fail = [&](int thread, std::uint64_t, const Move&) {
      if (thread == failing && seen.fetch_add(1) == 5000) throw std::bad_alloc();
    };
    EXPECT_THROW(MetropolisTestPeer::burnInOnThreads(sampler, fail), std::bad_alloc);
  }
  const Chain one = runBurnIns(m.model, 1, {300000});
  LcgSource source;
  source.state = 12345;
  m.model.setTemperature(1.0);
  Metropolis sampler(&m.model, Labelling(20000, 0), source);
  sampler.team = &team;
  MetropolisTestPeer::forceThreads(sampler, 4);
  m.model.setTemperature(3.0);
  sampler.burning_time = 300000;
  sampler.burnIn();
  Labelling labels;
  sampler.getState(labels);
  EXPECT_EQ(labels, one.labels);
  EXPECT_EQ(source.state, one.generator);
}

}  // namespace
}  // namespace potts
