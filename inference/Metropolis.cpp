#include "inference/Metropolis.h"

#include <algorithm>

#include "inference/random.h"

namespace potts {

namespace {

// The linear scan of sampleIndex for a given draw.
std::int32_t scanIndex(const double* probs, std::int32_t count, double u) {
  double sum = 0.0;
  for (std::int32_t n = 0; n < count; ++n) {
    sum += probs[n];
    if (sum > u) return n;
  }
  return 0;
}

// A single 15-bit generator value tells apart only 32768 nodes, so on a
// larger model most nodes would never be resampled and would keep their
// random start. There the node comes from two values, a then b: node
// floor((a * 32768 + b) * num_nodes / 2^30), exact in 64-bit integers, which
// reaches every node of a model of up to 2^30 nodes, the first (a = b = 0)
// and the last (a = b = 32767) included.
std::int32_t nodeFromTwoValues(std::int32_t a, std::int32_t b, std::int32_t num_nodes) {
  const std::uint64_t combined = (static_cast<std::uint64_t>(a) << 15) | static_cast<std::uint64_t>(b);
  return static_cast<std::int32_t>((combined * static_cast<std::uint64_t>(num_nodes)) >> 30);
}

}  // namespace

Metropolis::Metropolis(MRF* mrf, const Labelling& initial) : MonteCarlo(mrf, initial) {}

Metropolis::~Metropolis() = default;

std::int32_t Metropolis::sampleIndex(const double* probs, std::int32_t count) {
  const double u = uniformDraw();
  return scanIndex(probs, count, u);
}

void Metropolis::getState(Labelling& out) const { out.assign(state.begin(), state.end()); }

void Metropolis::step() { referenceStep(); }

void Metropolis::referenceStep() {
  const MRF& model = *mrf;
  const std::int32_t num_nodes = model.num_nodes;
  if (num_nodes <= 0) return;

  std::int32_t i;
  if (num_nodes <= kSingleValueNodeDrawLimit) {
    i = sampleIndex(node_probs.data(), num_nodes);
  } else {
    const std::int32_t a = generatorValue();
    const std::int32_t b = generatorValue();
    i = nodeFromTwoValues(a, b, num_nodes);
  }

  const std::int32_t c = state[i];
  auto proposal = value_probs[i];
  const std::int32_t k = proposal.size();  // num_values[i] when the sampler was built
  if (c < 0 || c >= k) {
    // A label outside its node's range (a node without values, say): the
    // step takes its draws and leaves the chain as it is.
    generatorValue();
    generatorValue();
    return;
  }
  std::fill(proposal.begin(), proposal.end(), 1.0 / (static_cast<double>(k) - 1.0));
  proposal[c] = 0.0;
  const std::int32_t d = sampleIndex(proposal.data(), k);

  const auto potentials = model.local[i];
  double num = potentials[d];
  double den = potentials[c];
  const auto neighbours = (*model.adj)[i];
  for (std::int32_t p = 0; p < neighbours.size(); ++p) {
    const std::int32_t b = state[neighbours[p]];
    num = num * model.pairPotential(i, p, d, b);
    den = den * model.pairPotential(i, p, c, b);
  }
  const double r = num / den;
  // A ratio of 1 or more, infinity and NaN all give 1.0.
  const double acceptance = 1.0 > r ? r : 1.0;
  const double u = uniformDraw();
  if (acceptance >= u) state[i] = d;
}

}  // namespace potts
