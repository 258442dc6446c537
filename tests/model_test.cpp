// The Potts model: construction, tempering, the energy and the pair terms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/PottsMRF.h"
#include "recording_host_services.h"

namespace potts {
namespace {

using Rows = std::vector<std::vector<std::int32_t>>;

// A model with its graph, filled at temperature 1.0 the way the front end
// fills it: label counts, then local potentials, then weights.
struct Fixture {
  // Row i of weights runs parallel to row i of neighbours, so an undirected edge is entered twice,
  // once from either end, and the two values may differ. Potentials may have rows of different
  // lengths, and a row's length becomes that node's label count.
  Fixture(const Rows& neighbours, const std::vector<std::vector<double>>& potentials,
          const std::vector<std::vector<double>>& weights)
      : adj(AdjacencyList::fromRows(neighbours)), model(&adj, host) {
    // The counts come first because initLocal() sizes the rows of local from num_values. The rows
    // of lambda take their sizes from the graph instead.
    for (std::int32_t i = 0; i < model.num_nodes; ++i)
      model.num_values[i] = static_cast<std::int32_t>(potentials[i].size());
    model.initLocal();
    for (std::int32_t i = 0; i < model.num_nodes; ++i)
      for (std::int32_t v = 0; v < model.num_values[i]; ++v) model.local[i][v] = potentials[i][v];
    model.initLambda();
    for (std::int32_t i = 0; i < model.num_nodes; ++i)
      for (std::int32_t k = 0; k < adj[i].size(); ++k) model.lambda[i][k] = weights[i][k];
  }
  // Members are initialised in declaration order, so host and adj must stay above model, which is
  // built from them and keeps the address of adj. Copying a Fixture would leave the new model
  // pointing at the old graph. The helpers below return a temporary directly, which is built in
  // place.
  RecordingHostServices host;  // the model's warnings
  AdjacencyList adj;
  PottsMRF model;
};

// A path 0 - 1 - 2 with a chord 0 - 2, three labels at node 1.
Fixture triangle() {
  // Node 2 lists its neighbours as 1, 0, so its weights are in that order too. The edges are 0-1
  // at 1.5, 0-2 at 0.5 and 1-2 at 2.5.
  return Fixture({{1, 2}, {0, 2}, {1, 0}}, {{0.5, 2.0}, {1.0, 3.0, 0.25}, {0.7, 0.2}},
                 {{1.5, 0.5}, {1.5, 2.5}, {2.5, 0.5}});
}

// A random connected-ish graph with symmetric weights and no self-loops.
Fixture randomModel(std::uint32_t seed, std::int32_t nodes) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> potential(0.05, 5.0), weight(0.0, 3.0);
  Rows neighbours(nodes);
  std::vector<std::vector<double>> weights(nodes), potentials(nodes);
  // Consecutive nodes are joined unconditionally, so the graph contains the path through all nodes
  // and is connected. Other pairs are joined for about one draw in three, and the short circuit
  // means a path edge uses no draw for that decision.
  for (std::int32_t i = 0; i < nodes; ++i)
    for (std::int32_t j = i + 1; j < nodes; ++j)
      if (j == i + 1 || rng() % 3 == 0) {
        // One draw serves both directions. SingleSiteRatioIsBoltzmannRatioOfTheChange depends on
        // this symmetry. Neighbour and weight are appended together so that slot k means the same
        // edge in both rows.
        const double w = weight(rng);
        neighbours[i].push_back(j), weights[i].push_back(w);
        neighbours[j].push_back(i), weights[j].push_back(w);
      }
  for (std::int32_t i = 0; i < nodes; ++i) {
    // This gives 2 to 4 labels. At least two are needed by the test that moves a node to a
    // different label. Potentials start at 0.05, which keeps their logarithms finite.
    potentials[i].resize(2 + rng() % 3);
    for (double& p : potentials[i]) p = potential(rng);
  }
  return Fixture(neighbours, potentials, weights);
}

// Every node needs at least one label, since a count of zero would make the modulo undefined.
Labelling randomLabelling(const MRF& model, std::mt19937& rng) {
  Labelling x(model.num_nodes);
  for (std::int32_t i = 0; i < model.num_nodes; ++i)
    x[i] = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(model.num_values[i]));
  return x;
}

// E(x) written out from its definition, independent of the stored table.
double definedEnergy(const Rows& neighbours, const std::vector<std::vector<double>>& potentials,
                     const std::vector<std::vector<double>>& weights, const Labelling& x) {
  double e = 0.0;
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    e -= std::log(potentials[i][x[i]]);
    for (std::size_t k = 0; k < neighbours[i].size(); ++k) {
      // The test j > i takes an edge from its lower end only, which counts it once and drops
      // self-loops, where j equals i. The potentials must be the ones given at temperature 1.0,
      // not a rescaled table.
      const std::size_t j = static_cast<std::size_t>(neighbours[i][k]);
      if (j > i && x[i] != x[j]) e += weights[i][k];
    }
  }
  return e;
}

class ModelTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new ModelTest for each test, so this recorder starts empty. Tests that use
  // Fixture read the warnings from f.host instead.
  RecordingHostServices host;
};

TEST_F(ModelTest, FreshModelHasNoTablesAndUnitTemperature) {
  AdjacencyList adj = AdjacencyList::fromRows({{1}, {0}, {}});
  PottsMRF model(&adj, host);
  EXPECT_EQ(model.num_nodes, 3);
  EXPECT_EQ(model.num_values, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(model.adj, &adj);
  EXPECT_FALSE(model.local);
  EXPECT_FALSE(model.hasPairPotentials());
  EXPECT_EQ(model.temperature, 1.0);

  // A count of zero is allowed and gives an empty row, as checked for node 2 below.
  model.num_values = {2, 3, 0};
  model.initLocal();
  ASSERT_TRUE(model.local);
  EXPECT_EQ(model.local[0].size(), 2);
  EXPECT_EQ(model.local[1].size(), 3);
  EXPECT_EQ(model.local[2].size(), 0);
  for (std::int32_t i = 0; i < 3; ++i)
    for (double p : model.local[i]) EXPECT_EQ(p, 1.0);

  model.initLambda();
  EXPECT_TRUE(model.hasPairPotentials());
  EXPECT_EQ(model.lambda[0].size(), 1);
  EXPECT_EQ(model.lambda[2].size(), 0);
  EXPECT_EQ(model.lambda[1][0], 0.0);
  EXPECT_TRUE(host.events.empty());
}

TEST_F(ModelTest, EmptyGraphGivesEmptyModelWithZeroEnergy) {
  // The loop variable is a copy that outlives the model built inside the body, so the pointer to
  // it stays valid.
  for (AdjacencyList adj : {AdjacencyList(), AdjacencyList::fromRows({})}) {
    PottsMRF model(&adj, host);
    EXPECT_EQ(model.num_nodes, 0);
    EXPECT_TRUE(model.num_values.empty());
    model.initLocal();
    model.initLambda();
    // A table with no entries still counts as present. That is why the temperature change below is
    // accepted here.
    EXPECT_TRUE(model.local);
    EXPECT_EQ(model.local.numEntries(), 0u);
    EXPECT_TRUE(model.hasPairPotentials());
    model.setTemperature(0.5);
    EXPECT_EQ(model.temperature, 0.5);
    EXPECT_EQ(model.energy(Labelling{}), 0.0);
  }
}

TEST_F(ModelTest, TemperatureIsRefusedWithoutLocalPotentials) {
  AdjacencyList adj = AdjacencyList::fromRows({{}, {}});
  PottsMRF model(&adj, host);
  model.setTemperature(0.001);  // below the floor too: only the refusal is reported
  model.setTemperature(3.0);
  EXPECT_EQ(model.temperature, 1.0);
  EXPECT_EQ(host.warnings(), (std::vector<std::string>{kNoLocalPotentialsWarning,
                                                       kNoLocalPotentialsWarning}));
  EXPECT_EQ(std::string(kNoLocalPotentialsWarning),
            "local potentials must be given before updating temperature, cannot update "
            "temperature yet\n");
}

// Each row: the temperature the model is at, the one asked for, whether the
// clamp warning is expected, the temperature afterwards and the exponent that
// the stored potentials (given at 1.0) are raised to overall.
struct TemperatureCase {
  double from, asked;
  bool clamp_warning;
  double after, exponent;
};

TEST_F(ModelTest, SetTemperatureClampsAndRescalesByOldOverNew) {
  const double inf = std::numeric_limits<double>::infinity();
  const TemperatureCase cases[] = {
      {1.0, 2.0, false, 2.0, 0.5},       // old/new, not new/old
      {1.0, 0.5, false, 0.5, 2.0},
      {1.0, 0.001, true, 0.01, 100.0},   // clamped, then re-scaled by 1/0.01
      {1.0, 0.01, false, 0.01, 100.0},   // the floor itself passes silently
      {0.01, 0.005, true, 0.01, 100.0},  // clamped to the current value: no re-scaling
      {1.0, 1.0, false, 1.0, 1.0},       // same value: nothing happens
      {1.0, 0.0, true, 0.01, 100.0},
      {1.0, -3.0, true, 0.01, 100.0},
      {1.0, -inf, true, 0.01, 100.0},
      {2.0, 0.5, false, 0.5, 2.0},       // exponents compose: (1/2) * (2/0.5)
  };
  // Values on both sides of 1 move in opposite directions under a power, and none equals 1, which
  // no exponent would change.
  const std::vector<double> given = {0.5, 2.0, 1.5};
  for (const auto& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.asked));
    AdjacencyList adj = AdjacencyList::fromRows({{}});
    PottsMRF model(&adj, host);
    model.num_values = {3};
    model.initLocal();
    for (std::int32_t v = 0; v < 3; ++v) model.local[0][v] = given[v];
    // Rescaling starts from this state. For the row from 2.0 to 0.5, the value 2.0 first becomes
    // 2^(1/2), then (2^(1/2))^4 = 4, which is 2 to the overall exponent 2.
    model.setTemperature(c.from);
    host.clear();

    model.setTemperature(c.asked);
    EXPECT_EQ(model.temperature, c.after);
    EXPECT_EQ(host.warnings(), c.clamp_warning
                                   ? std::vector<std::string>{kTemperatureClampWarning}
                                   : std::vector<std::string>{});
    // The tolerance is relative because an exponent of 100 takes 0.5 to about 8e-31 and 2.0 to
    // about 1.3e30.
    for (std::int32_t v = 0; v < 3; ++v)
      EXPECT_NEAR(model.local[0][v], std::pow(given[v], c.exponent),
                  1e-12 * std::pow(given[v], c.exponent));
  }
  EXPECT_EQ(std::string(kTemperatureClampWarning),
            "temperature must be >= 0.01 for numeric stability. updated temperature to 0.01 "
            "instead of the given one\n");
}

TEST_F(ModelTest, SameTemperatureLeavesTableBitForBit) {
  Fixture f = triangle();
  f.model.setTemperature(0.37);
  // The table is contiguous, so data() and numEntries() cover the rows of all nodes in one
  // comparison.
  const std::vector<double> before(f.model.local.data(),
                                   f.model.local.data() + f.model.local.numEntries());
  f.model.setTemperature(0.37);
  const std::vector<double> after(f.model.local.data(),
                                  f.model.local.data() + f.model.local.numEntries());
  EXPECT_EQ(before, after);
}

TEST_F(ModelTest, NanTemperatureIsNotClampedAndCountsAsChange) {
  Fixture f = triangle();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with the floor, so no clamp occurs, and it is unequal to any temperature,
  // so the table is rescaled with a NaN exponent. The entries checked are 0.5 and 3.0 because
  // pow(1, NaN) is 1, which would leave local[1][0] a number.
  f.model.setTemperature(nan);
  EXPECT_TRUE(f.host.warnings().empty());
  EXPECT_TRUE(std::isnan(f.model.temperature));
  EXPECT_TRUE(std::isnan(f.model.local[0][0]));
  // From NaN back to a number is a change too.
  f.model.setTemperature(1.0);
  EXPECT_EQ(f.model.temperature, 1.0);
  EXPECT_TRUE(std::isnan(f.model.local[1][1]));
}

TEST_F(ModelTest, EqualLabelsCostNothingAtAnyWeightAndTemperature) {
  Fixture f = triangle();
  for (double T : {1.0, 0.01, 7.5}) {
    f.model.setTemperature(T);
    for (std::int32_t a = 0; a < 2; ++a) {
      EXPECT_EQ(f.model.pairPotential(0, 0, a, a), 1.0);
      EXPECT_EQ(f.model.pairEnergy(0, 0, a, a), 0.0);
    }
    // Slot 1 of node 1 is node 2, with weight 2.5. The pair energy ignores the temperature, while
    // the factor divides by it: at 0.01 it is exp(-250), still above zero in a double.
    EXPECT_EQ(f.model.pairEnergy(1, 1, 0, 1), 2.5);
    EXPECT_DOUBLE_EQ(f.model.pairPotential(1, 1, 0, 1), std::exp(-(2.5 / T)));
  }
  // The weight is changed in place after the temperature was set, and the next pairPotential()
  // call has to reflect it.
  f.model.lambda[0][1] = 0.0;
  EXPECT_EQ(f.model.pairPotential(0, 1, 0, 1), 1.0);
}

TEST_F(ModelTest, AsymmetricEdgeUsesLowerNodesWeightInEnergyAndAskedNodesInPotential) {
  // Edge {0, 1} holds 2.0 in node 0's list and 5.0 in node 1's.
  Fixture f({{1}, {0}}, {{1.0, 1.0}, {1.0, 1.0}}, {{2.0}, {5.0}});
  // All potentials are 1.0 and their logarithms are zero, so the energy is the pair term alone.
  EXPECT_EQ(f.model.energy({0, 1}), 2.0);
  EXPECT_EQ(f.model.energy({1, 0}), 2.0);
  EXPECT_DOUBLE_EQ(f.model.pairPotential(0, 0, 0, 1), std::exp(-2.0));
  EXPECT_DOUBLE_EQ(f.model.pairPotential(1, 0, 0, 1), std::exp(-5.0));
  EXPECT_EQ(f.model.pairEnergy(1, 0, 1, 0), 5.0);
}

TEST_F(ModelTest, EnergyCountsEveryEdgeOnceAndIgnoresSelfLoops) {
  const Rows neighbours = {{1, 2, 0}, {0, 2}, {1, 0}};  // node 0 lists itself
  const std::vector<std::vector<double>> potentials = {{0.5, 2.0}, {1.0, 3.0, 0.25}, {0.7, 0.2}};
  const std::vector<std::vector<double>> weights = {{1.5, 0.5, 9.0}, {1.5, 2.5}, {2.5, 0.5}};
  Fixture f(neighbours, potentials, weights);
  // These labellings cut different sets of edges: 0-1 and 1-2 for {0, 1, 0}, all three for {1, 2,
  // 0}, none for {1, 1, 1}, and 0-2 and 1-2 for {0, 0, 1}. The self-loop's 9.0 must not appear in
  // any of them.
  for (const Labelling& x : {Labelling{0, 1, 0}, Labelling{1, 2, 0}, Labelling{1, 1, 1},
                             Labelling{0, 0, 1}}) {
    EXPECT_DOUBLE_EQ(f.model.energy(x), definedEnergy(neighbours, potentials, weights, x));
  }
  // All three edges cut: each weight of the lower end counted once.
  EXPECT_DOUBLE_EQ(f.model.energy({1, 2, 0}), -std::log(2.0) - std::log(0.25) - std::log(0.7) +
                                                  1.5 + 0.5 + 2.5);
  // Agreeing labels: only the local terms.
  EXPECT_DOUBLE_EQ(f.model.energy({1, 1, 1}), -std::log(2.0) - std::log(3.0) - std::log(0.2));
}

TEST_F(ModelTest, ZeroPotentialGivesInfiniteEnergyAtEveryTemperature) {
  Fixture f({{}}, {{0.0, 1.0}}, {{}});
  for (double T : {1.0, 0.25, 4.0}) {
    f.model.setTemperature(T);
    // Zero raised to a positive power stays zero, and -log(0) is infinite whatever positive
    // temperature scales it.
    EXPECT_EQ(f.model.local[0][0], 0.0);
    EXPECT_EQ(f.model.energy({0}), std::numeric_limits<double>::infinity());
  }
}

TEST_F(ModelTest, EnergyIsTheSameAtEveryTemperature) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    Fixture f = randomModel(seed, 9);
    std::mt19937 rng(seed);
    std::vector<Labelling> labellings;
    std::vector<double> energies;
    for (int n = 0; n < 20; ++n) {
      labellings.push_back(randomLabelling(f.model, rng));
      energies.push_back(f.model.energy(labellings.back()));
    }
    // The same model is rescaled step by step, up and down, so rounding errors may build up. The
    // reference energies were taken at 1.0. The smallest potential, 0.05, becomes about 8e-131 at
    // 0.01, which a double still holds.
    for (double T : {0.5, 3.0, 0.01, 0.2, 1.0, 10.0, 0.037}) {
      f.model.setTemperature(T);
      for (std::size_t n = 0; n < labellings.size(); ++n)
        EXPECT_NEAR(f.model.energy(labellings[n]), energies[n], 1e-9 * (1 + std::fabs(energies[n])))
            << "seed " << seed << " T " << T;
    }
  }
}

TEST_F(ModelTest, FactorsDescribeBoltzmannDistributionAtCurrentTemperature) {
  for (std::uint32_t seed = 11; seed <= 14; ++seed) {
    Fixture f = randomModel(seed, 7);
    std::mt19937 rng(seed);
    for (double T : {2.0, 0.3, 1.0, 0.05}) {
      f.model.setTemperature(T);
      for (int n = 0; n < 10; ++n) {
        const Labelling x = randomLabelling(f.model, rng);
        // The product takes one local factor per node and one pair factor per edge, and is not
        // normalised. In the triangle model at T = 2, labels {1, 1, 1} would give sqrt(2.0 * 3.0 *
        // 0.2), which equals exp(-E / 2) for E = -log(1.2).
        double product = 1.0;
        for (std::int32_t i = 0; i < f.model.num_nodes; ++i) {
          product *= f.model.local[i][x[i]];
          for (std::int32_t k = 0; k < f.adj[i].size(); ++k) {
            const std::int32_t j = f.adj[i][k];
            if (j > i) product *= f.model.pairPotential(i, k, x[i], x[j]);
          }
        }
        const double expected = std::exp(-f.model.energy(x) / T);
        EXPECT_NEAR(product, expected, 1e-9 * expected) << "seed " << seed << " T " << T;
      }
    }
  }
}

TEST_F(ModelTest, SingleSiteRatioIsBoltzmannRatioOfTheChange) {
  Fixture f = randomModel(21, 8);
  std::mt19937 rng(21);
  for (double T : {1.0, 0.4, 2.5}) {
    f.model.setTemperature(T);
    for (int n = 0; n < 30; ++n) {
      Labelling x = randomLabelling(f.model, rng);
      const std::int32_t i = static_cast<std::int32_t>(rng() % 8);
      Labelling y = x;
      // With at least two labels per node, the step with wrap-around always lands on a different
      // label.
      y[i] = (x[i] + 1) % f.model.num_values[i];
      double num = f.model.local[i][y[i]], den = f.model.local[i][x[i]];
      // All neighbours count here, not just those with a higher index, because changing node i
      // affects each of its edges. The weights come from node i's own list, whereas energy() reads
      // the lower node's, so the two sides agree only for symmetric weights.
      for (std::int32_t k = 0; k < f.adj[i].size(); ++k) {
        const std::int32_t b = x[f.adj[i][k]];
        num *= f.model.pairPotential(i, k, y[i], b);
        den *= f.model.pairPotential(i, k, x[i], b);
      }
      // Terms that do not involve node i are equal in both energies and cancel, which is why the
      // factors around i are enough.
      const double expected = std::exp(-(f.model.energy(y) - f.model.energy(x)) / T);
      EXPECT_NEAR(num / den, expected, 1e-9 * expected);
    }
  }
}

}  // namespace
}  // namespace potts
