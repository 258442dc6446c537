// Metropolis: a single-site Metropolis chain over the labellings of a
// pairwise model. Each step picks one node at random, proposes one of its
// other values, chosen uniformly, and accepts the proposal with probability
// min(1, r), r being the ratio of the model's factors that involve the node
// (its stored local potential and pairPotential over its neighbour list) for
// the proposed and the current label, at the model's current temperature.
//
// Draws: every step takes three values from the sampler's source, in the
// order node, value, acceptance; on a model of 32768 nodes or more it takes
// four (two for the node). A model without nodes takes none and nothing
// changes. So a burn-in of n steps takes exactly n * drawsPerStep() values,
// whatever the steps decide.
//
//   potts::LcgSource source;
//   potts::Metropolis sampler(&model, start, source);
//   model.setTemperature(0.5);
//   sampler.burning_time = 100000;
//   sampler.burnIn();
//   sampler.getState(labels);
//
// Speed. burnIn(), step() and referenceStep() make the same moves with the
// same values; burnIn() is the fast one:
// - it takes its values from the source in blocks, never more than the
//   burn-in uses, so the nodes of coming steps are known and their data are
//   prefetched a few steps ahead;
// - the node comes from a table from generator value to node, or from the
//   running sums of node_probs, in place of the linear scan (NodeDraw);
// - on a PottsMRF (a final class) the pair factors exp(-(lambda / T)) are
//   computed once per temperature: one for a uniform weight, else one per
//   adjacency entry once the steps at that temperature repay the table
//   (see PairFactors). They are the doubles that pairPotential returns, so
//   the moves are the same bit for bit.
//
// The sampler assumes, like the model, that the graph and the weights do not
// change while it exists; the temperature may change between burn-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/random_source.h"
#include "inference/MonteCarlo.h"
#include "inference/node_draw.h"
#include "model/PottsMRF.h"

namespace potts {

struct PottsArrays;

class Metropolis : public MonteCarlo {
 public:
  // Builds the chain on `mrf` from `initial`; it will draw from `source`,
  // which must outlive it. Takes no random draws.
  Metropolis(MRF* mrf, const Labelling& initial, RandomSource& source);
  ~Metropolis() override;

  // burning_time steps; none when it is 0 or less.
  void burnIn() override;
  // One step, its values drawn from the source one at a time.
  void step() override;

  // The step written out plainly, with the node drawn by sampleIndex's
  // linear scan and every pair term through the virtual pairPotential. It
  // takes the same values and makes the same move as step(); tests hold the
  // two against each other.
  void referenceStep();

  // Copies the chain's num_nodes labels into `out` (resized to num_nodes;
  // no allocation when it has that size already).
  void getState(Labelling& out) const;

  // One draw u from `source`, taken first whatever the count; then the
  // first index n whose running sum probs[0] + ... + probs[n] is strictly
  // greater than u; 0 when there is none, and when count is 0 or less.
  static std::int32_t sampleIndex(RandomSource& source, const double* probs, std::int32_t count);

  // Largest model whose node is drawn from a single generator value (see
  // NodeDraw).
  static constexpr std::int32_t kSingleValueNodeDrawLimit = NodeDraw::kSingleValueLimit;

  // Values a step takes: 3, or 4 past kSingleValueNodeDrawLimit nodes; 0
  // on a model without nodes.
  std::int32_t drawsPerStep() const { return draws_per_step_; }

  // The node that a step draws for generator value `value` on a model of
  // at most kSingleValueNodeDrawLimit nodes: the one that sampleIndex over
  // node_probs picks for that draw.
  std::int32_t nodeForValue(std::int32_t value) const {
    const std::int32_t values[2] = {value, 0};
    return node_draw_(values);
  }

  // Bytes held by the pair-factor tables now (0 while there are none).
  std::size_t pairFactorBytes() const {
    return weight_classes_.capacity() * sizeof(std::uint16_t) +
           (class_weights_.capacity() + class_factors_.capacity() + entry_factors_.capacity()) *
               sizeof(double);
  }

  // Whether burnIn() prefetches the data of coming steps. On by default
  // from 65536 nodes, where a step's data leave the caches; it never
  // changes a result.
  bool prefetching;

  // Where the chain's values come from.
  RandomSource& source;

 private:
  template <class Draws>
  void move(const MRF& model, Draws& draws);
  template <class Factors>
  void runBlocks(const PottsMRF& model, const Factors& factors, std::int64_t steps);
  // The per-entry array that a step reads for its pair factors, if any:
  // the weights, their factors, or their classes.
  struct PairData {
    const double* doubles = nullptr;
    const std::uint16_t* classes = nullptr;
  };
  void prefetchComing(const PottsMRF& model, const PairData& pair_data,
                      const std::int32_t* values, std::size_t available) const;
  const PottsMRF* pottsModel() const;
  PottsArrays pottsArrays(const PottsMRF& model);

  std::int32_t draws_per_step_;
  // Set when the model is a PottsMRF: its pair terms, computed directly.
  const PottsMRF* potts_;
  // The node of a step from its first values.
  NodeDraw node_draw_;
  // k when every node has k values (rows at i * k), else 0.
  std::size_t values_per_node_ = 0;
  // The block of values that burnIn() reads its steps from.
  std::vector<std::int32_t> block_;

  // Pair factors exp(-(lambda / T)) of the model's temperature factors_T_:
  // one for a uniform weight; else, once a table repays itself, one per
  // distinct weight (weight class) or, past kMaxWeightClasses of them, one
  // per adjacency entry.
  bool uniform_weights_ = false;
  double uniform_factor_ = 0.0;
  bool weights_classified_ = false;
  std::vector<std::uint16_t> weight_classes_;  // per entry; empty: too many classes
  std::vector<double> class_weights_;
  std::vector<double> class_factors_;
  std::vector<double> entry_factors_;
  bool table_at_T_ = false;  // the table in use holds the factors of factors_T_
  bool factors_valid_ = false;
  double factors_T_ = 0.0;
  // Steps taken at factors_T_, which decide when a table of entry factors
  // repays its cost.
  std::int64_t steps_at_T_ = 0;
};

}  // namespace potts
