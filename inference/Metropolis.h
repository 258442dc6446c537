// Metropolis: a single-site Metropolis chain over the labellings of a
// pairwise model. Each step picks one node at random, proposes one of its
// other values, chosen uniformly, and accepts the proposal with probability
// min(1, r), r being the ratio of the model's factors that involve the node
// (its stored local potential and pairPotential over its neighbour list) for
// the proposed and the current label, at the model's current temperature.
//
// Draws: every step takes three generator values, in the order node, value,
// acceptance; on a model of more than 32768 nodes it takes four (two for the
// node). A model without nodes takes none and nothing changes.
//
//   potts::Metropolis sampler(&model, start);
//   model.setTemperature(0.5);
//   sampler.burning_time = 100000;
//   sampler.burnIn();
//   sampler.getState(labels);
#pragma once

#include <cstdint>

#include "inference/MonteCarlo.h"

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
  static constexpr std::int32_t kSingleValueNodeDrawLimit = 32768;
};

}  // namespace potts
