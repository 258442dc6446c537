// MonteCarlo: the base of single-site Markov chain samplers.
//
// It owns the chain (its current labelling, state), the tables from which
// nodes and values are proposed (node_probs, value_probs) and the three
// counts that shape a run of the chain. It builds the chain from an initial
// labelling, takes burn-in steps, and estimates the marginals by counting the
// labels that the chain visits. The move itself, step, is the concrete
// sampler's.
//
//   potts::Metropolis sampler(&model, start, source);
//   sampler.burning_time = 10000;
//   sampler.burnIn();                    // 10000 steps
//   sampler.sample_gap = 9;              // record every 10th step
//   sampler.num_samples = 500;
//   std::int32_t steps = 0;
//   sampler.computeBeliefs(steps);       // burning_time steps, then 5000 recorded ones
#pragma once

#include <cstdint>
#include <vector>

#include "inference/InferenceAlgorithm.h"
#include "model/types.h"

namespace potts {

class MonteCarlo : public InferenceAlgorithm {
 public:
  // `initial` holds the model's num_nodes labels, each in its node's range;
  // the chain takes a copy. Takes no random draws.
  MonteCarlo(MRF* mrf, const Labelling& initial);
  ~MonteCarlo() override;

  // Zeroes beliefs, takes burning_time steps, then (sample_gap + 1) *
  // num_samples steps, recording the state after every (sample_gap + 1)-th
  // of them; each node's row becomes the shares of its values among the
  // samples. Writes the number of steps after the burn-in into `steps`.
  // With num_samples 0 every entry of a node with values is 0.0 / 0.0 (NaN).
  NodeTable<double>& computeBeliefs(std::int32_t& steps) override;
  // Takes burning_time steps of the chain; none when it is 0 or less.
  virtual void burnIn();
  // One move of the chain.
  virtual void step() = 0;

  // Builds the uniform proposal tables and makes state a copy of `initial`.
  // Serves the construction (where it is this class's own).
  virtual void setInitialState(const Labelling& initial);
  // Brings state and value_probs up to date with the chain, for a sampler
  // that keeps the chain in a form of its own while it steps; nothing here.
  virtual void bringUpToDate() {}

  std::int32_t burning_time = 0;
  std::int32_t sample_gap = 0;
  std::int32_t num_samples = 0;
  Labelling state;                  // the chain's current labelling
  std::vector<double> node_probs;   // 1.0 / num_nodes each; never changed
  // value_probs[i][v]: the probability of proposing value v of node i; the
  // concrete sampler may rewrite a node's row as the proposal of its move.
  // Its rows share the model's row offsets of the local potentials.
  NodeTable<double> value_probs;
};

}  // namespace potts
