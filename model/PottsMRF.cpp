/*
 * Moves a model between temperatures by rewriting its local potentials in place, and computes a
 * labelling's energy from those same potentials. The two depend on each other: the energy
 * multiplies each logarithm by the current temperature, so stored potentials and temperature must
 * change together. Large models split either job over the team's threads, with the same result as
 * on one thread.
 */
#include "model/PottsMRF.h"

#include <cmath>

#include "common/thread_team.h"

namespace potts {

const char* const kNoLocalPotentialsWarning =
    "local potentials must be given before updating temperature, cannot update "
    "temperature yet\n";
const char* const kTemperatureClampWarning =
    "temperature must be >= 0.01 for numeric stability. updated temperature to "
    "0.01 instead of the given one\n";

PottsMRF::PottsMRF(const AdjacencyList* adj, HostServices& services)
    : MRF(adj), services(services) {}

PottsMRF::~PottsMRF() = default;

// Without an adjacency table this gives a table of zero rows, which still tests true, so
// hasPairPotentials reports true afterwards.
void PottsMRF::initLambda() {
  // The weights have exactly the adjacency's row layout, so they share it.
  lambda = NodeTable<double>(
      adj->offsets() ? adj->offsets() : rowOffsetsFromLengths(nullptr, 0), 0.0);
}

void PottsMRF::setTemperature(double T) {
  if (!local) {
    services.warning(kNoLocalPotentialsWarning);
    return;
  }
  if (T < kMinTemperature) {
    // Clamping precedes the comparison below, so asking for 0.001 at 0.01 warns again but rescales
    // nothing.
    services.warning(kTemperatureClampWarning);
    T = kMinTemperature;
  }
  // A NaN on either side counts as a change.
  if (!(T == temperature)) {
    // From 1.0 to 0.5 the exponent is 2: a stored 0.25 becomes 0.0625, and 0.5 * log(0.0625) is
    // still log(0.25).
    const double exponent = temperature / T;
    double* potential = local.data();
    const std::size_t count = local.numEntries();
    // Each potential on its own: shared out, the same doubles.
    const auto rescale = [&](std::size_t begin, std::size_t end) {
      for (std::size_t n = begin; n < end; ++n) potential[n] = std::pow(potential[n], exponent);
    };
    if (team != nullptr && count >= kEntriesWorthThreads) {
      const int threads = team->size();
      // Neighbouring shares meet without gap or overlap: 10 entries on 4 threads split at 0, 2, 5,
      // 7 and 10.
      team->run(threads, [&](int t) { rescale(count * t / threads, count * (t + 1) / threads); });
    } else {
      rescale(0, count);
    }
    ++temperature_changes;
  }
  temperature = T;
}

double PottsMRF::energy(const Labelling& x) const {
  if (team != nullptr && static_cast<std::size_t>(num_nodes) >= kEntriesWorthThreads) return sharedEnergy(x);
  double sum = 0.0;
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    // A potential of 0 has logarithm -infinity, which makes the energy +infinity.
    sum -= temperature * std::log(local[i][x[i]]);
    const auto neighbours = (*adj)[i];
    const auto weights = lambda[i];
    for (std::int32_t k = 0; k < neighbours.size(); ++k) {
      const std::int32_t j = neighbours[k];
      if (j > i && x[i] != x[j]) sum += weights[k];
    }
  }
  return sum;
}

// The terms on the team: each node's local term, and whether each entry is
// a cut edge's lower end; then the same additions in the same order.
double PottsMRF::sharedEnergy(const Labelling& x) const {
  const std::size_t nodes = static_cast<std::size_t>(num_nodes);
  local_terms_.resize(nodes);
  cut_entries_.resize(lambda.numEntries());
  // One index e serves neighbours, flags and weights, because lambda shares these offsets.
  const std::size_t* offsets = adj->offsets()->data();
  const std::int32_t* neighbour = adj->data();
  const int threads = team->size();
  team->run(threads, [&](int t) {
    for (std::size_t i = nodes * t / threads; i < nodes * (t + 1) / threads; ++i) {
      const std::int32_t label = x[i];
      local_terms_[i] = temperature * std::log(local[static_cast<std::int32_t>(i)][label]);
      for (std::size_t e = offsets[i]; e < offsets[i + 1]; ++e) {
        const std::int32_t j = neighbour[e];
        cut_entries_[e] = j > static_cast<std::int32_t>(i) && label != x[static_cast<std::size_t>(j)];
      }
    }
  });
  const double* weight = lambda.data();
  // Summed on one thread because rounding depends on the order of additions.
  double sum = 0.0;
  for (std::size_t i = 0; i < nodes; ++i) {
    sum -= local_terms_[i];
    for (std::size_t e = offsets[i]; e < offsets[i + 1]; ++e)
      if (cut_entries_[e]) sum += weight[e];
  }
  return sum;
}

}  // namespace potts
