// InferenceAlgorithm: the base of every inference algorithm on a pairwise
// model. It binds the algorithm to one model, which it refers to and does not
// own, and keeps the beliefs: one number per node and value, which
// computeBeliefs fills with the algorithm's estimates of the per-node
// marginal probabilities.
//
//   potts::Metropolis sampler(&model, start, source);   // a concrete algorithm
//   sampler.num_samples = 1000;
//   std::int32_t steps = 0;
//   const potts::NodeTable<double>& marginals = sampler.computeBeliefs(steps);
//   double p = marginals[i][v];
#pragma once

#include <cstdint>

#include "model/MRF.h"
#include "model/node_table.h"

namespace potts {

class InferenceAlgorithm {
 public:
  // Binds the algorithm to `mrf`, which must outlive it and already hold its
  // num_values and local potentials; beliefs start as a copy of them.
  explicit InferenceAlgorithm(MRF* mrf);
  virtual ~InferenceAlgorithm();
  InferenceAlgorithm(const InferenceAlgorithm&) = delete;
  InferenceAlgorithm& operator=(const InferenceAlgorithm&) = delete;

  // Runs the algorithm, writes a count of its work into `steps` and returns
  // beliefs itself, valid until the next initBeliefs or the destruction.
  virtual NodeTable<double>& computeBeliefs(std::int32_t& steps) = 0;

  // Builds beliefs anew as a copy of the model's local potentials as they
  // are stored now; a later change of temperature does not reach the copy.
  void initBeliefs();
  // Releases beliefs; it is absent afterwards. Nothing happens when it is
  // absent already.
  void releaseBeliefs();

  MRF* mrf;
  // beliefs[i][v]: the number for value v of node i. Its rows share the
  // model's row offsets of the local potentials.
  NodeTable<double> beliefs;
};

}  // namespace potts
