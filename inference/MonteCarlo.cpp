#include "inference/MonteCarlo.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace potts {

MonteCarlo::MonteCarlo(MRF* mrf, const Labelling& initial) : InferenceAlgorithm(mrf) {
  MonteCarlo::setInitialState(initial);
}

// The members go in reverse order: value_probs, node_probs, state; then the
// base releases the beliefs.
MonteCarlo::~MonteCarlo() = default;

void MonteCarlo::setInitialState(const Labelling& initial) {
  const std::int32_t num_nodes = mrf->num_nodes;
  node_probs.assign(static_cast<std::size_t>(num_nodes), 1.0 / static_cast<double>(num_nodes));

  // The proposal rows have the local potentials' layout. Without local
  // potentials (outside the model's use) the layout comes from num_values.
  const SharedRowOffsets& offsets =
      mrf->local ? mrf->local.offsets()
                 : rowOffsetsFromLengths(mrf->num_values.data(), num_nodes);
  value_probs = NodeTable<double>(offsets, 0.0);
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    auto row = value_probs[i];
    const double uniform = 1.0 / static_cast<double>(mrf->num_values[i]);
    std::fill(row.begin(), row.end(), uniform);
  }

  assert(initial.size() >= static_cast<std::size_t>(num_nodes));
  state.assign(initial.begin(), initial.begin() + num_nodes);
}

void MonteCarlo::burnIn() {
  for (std::int32_t n = 0; n < burning_time; ++n) step();
}

NodeTable<double>& MonteCarlo::computeBeliefs(std::int32_t& steps) {
  std::fill(beliefs.data(), beliefs.data() + beliefs.numEntries(), 0.0);
  burnIn();

  // 64-bit, so that counts outside the intended range (negative ones, or a
  // product beyond 32 bits) stay defined: a total of 0 or less takes no step.
  const std::int64_t period = static_cast<std::int64_t>(sample_gap) + 1;
  const std::int64_t total = period * num_samples;
  const std::int32_t rows = beliefs.numRows();
  for (std::int64_t s = 1; s <= total; ++s) {
    const bool recorded = s % period == 0;
    step();
    if (!recorded) continue;
    bringUpToDate();
    for (std::int32_t i = 0; i < rows; ++i) {
      auto row = beliefs[i];
      const std::int32_t label = state[i];
      if (label >= 0 && label < row.size()) row[label] += 1.0;
    }
  }

  const double samples = static_cast<double>(num_samples);
  for (std::int32_t i = 0; i < rows; ++i) {
    auto row = beliefs[i];
    double sum = 0.0;
    for (double& entry : row) {
      entry /= samples;
      sum += entry;
    }
    // A NaN sum fails the test and leaves the entries as divided.
    if (sum > 0.0) {
      for (double& entry : row) entry /= sum;
    }
  }

  steps = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
  return beliefs;
}

}  // namespace potts
