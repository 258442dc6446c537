// Metropolis: a single-site Metropolis chain over the labellings of a
// pairwise model. Each step picks one node at random, proposes one of its
// other values, chosen uniformly, and accepts the proposal with probability
// min(1, r), r being the ratio of the model's factors that involve the node
// (its stored local potential and pairPotential over its neighbour list) for
// the proposed and the current label, at the model's current temperature.
//
// Draws: every step takes three generator values, in the order node, value,
// acceptance; on a model of 32768 nodes or more it takes four (two for the
// node). A model without nodes takes none and nothing changes.
//
//   potts::Metropolis sampler(&model, start);
//   model.setTemperature(0.5);
//   sampler.burning_time = 100000;
//   sampler.burnIn();
//   sampler.getState(labels);
//
// Speed. step() and referenceStep() make the same moves with the same draws;
// step() is the fast one:
// - the node comes from a table from generator value to node, built once, in
//   place of the linear scan over node_probs;
// - on a PottsMRF (a final class whose pairPotential is inline) the pair
//   terms are called without virtual dispatch;
// - with the own generator, the nodes of the coming steps are read off a copy
//   of its state and their data are prefetched a few steps ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "inference/MonteCarlo.h"
#include "inference/random.h"
#include "model/PottsMRF.h"

namespace potts {

class Metropolis : public MonteCarlo {
 public:
  // Builds the chain on `mrf` from `initial`; takes no random draws.
  Metropolis(MRF* mrf, const Labelling& initial);
  ~Metropolis() override;

  void step() override;

  // The step written out plainly, with the node drawn by sampleIndex's
  // linear scan and every pair term through the virtual pairPotential. It
  // takes the same draws and makes the same move as step(); tests hold the
  // two against each other.
  void referenceStep();

  // Copies the chain's num_nodes labels into `out` (resized to num_nodes;
  // no allocation when it has that size already).
  void getState(Labelling& out) const;

  // One uniformDraw u, taken first whatever the count; then the first index
  // n whose running sum probs[0] + ... + probs[n] is strictly greater than
  // u; 0 when there is none, and when count is 0 or less.
  static std::int32_t sampleIndex(const double* probs, std::int32_t count);

  // Largest model whose node is drawn from a single generator value.
  // At 32768 nodes a single value would already miss one: the running sums
  // are then exactly (n + 1) / 32768, the draw 1.0 reaches the total 1.0
  // without exceeding it and falls through to node 0, and no other value
  // lands on the last node, which would keep its random start for ever.
  static constexpr std::int32_t kSingleValueNodeDrawLimit = kGeneratorMax;

  // The node that step() draws for generator value `value` on a model of at
  // most kSingleValueNodeDrawLimit nodes: the one that sampleIndex over
  // node_probs picks for that draw.
  std::int32_t nodeForValue(std::int32_t value) const { return node_table_[value]; }

  // Whether step() prefetches the data of coming steps (only with the own
  // generator, whose state can be read ahead). On by default from 8192
  // nodes, where a step's data leave the nearest caches; it never changes a
  // result.
  bool prefetching;

 private:
  template <class Model, class Draws>
  void move(const Model& model, Draws& draws);
  template <class Model>
  void prefetchComing(const Model& model, std::uint32_t generator_state) const;

  // Set when the model is a PottsMRF: its pair terms, called directly.
  const PottsMRF* potts_;
  // Generator value -> node, for models of 1 .. kSingleValueNodeDrawLimit nodes.
  std::vector<std::uint16_t> node_table_;
  // Generator jumps to the node draw of the steps whose data are prefetched.
  GeneratorJump to_labels_step_, to_rows_step_, to_offsets_step_, to_table_step_;
};

}  // namespace potts
