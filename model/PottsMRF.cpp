#include "model/PottsMRF.h"

#include <algorithm>
#include <cmath>

#include "common/shared_ranges.h"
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
    services.warning(kTemperatureClampWarning);
    T = kMinTemperature;
  }
  // A NaN on either side counts as a change.
  if (!(T == temperature)) {
    const double exponent = temperature / T;
    double* potential = local.data();
    // Each potential on its own: shared out, the same doubles.
    shareOut(team, local.numEntries(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t n = begin; n < end; ++n) potential[n] = std::pow(potential[n], exponent);
    });
    ++temperature_changes;
  }
  temperature = T;
}

// The sum of the definition, term by term in its order, in one pass. A
// labelling's agreeing neighbours add 0.0 in place of a branch that no
// predictor can guess: the sum starts at +0.0 and no addition or
// subtraction of the terms makes it -0.0 (an exact zero of two nonzero
// terms is +0.0), and adding +0.0 leaves every other double as it is.
double PottsMRF::energy(const Labelling& x) const {
  const std::size_t nodes = static_cast<std::size_t>(std::max(num_nodes, 0));
  if (team != nullptr && team->size() > 1 && nodes >= kEntriesWorthThreads) return sharedEnergy(x);
  const std::size_t* offsets = adj->offsets() ? adj->offsets()->data() : nullptr;
  const std::int32_t* neighbour = adj->data();
  const std::size_t* weight_offsets = lambda.offsets() ? lambda.offsets()->data() : nullptr;
  const double* weight = lambda.data();
  double sum = 0.0;
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::int32_t label = x[i];
    sum -= temperature * std::log(local[static_cast<std::int32_t>(i)][label]);
    const std::size_t first = offsets[i];
    const std::size_t weights = weight_offsets[i];
    for (std::size_t e = first; e < offsets[i + 1]; ++e) {
      const std::int32_t j = neighbour[e];
      if (j <= static_cast<std::int32_t>(i)) continue;
      const double term[2] = {0.0, weight[weights + (e - first)]};
      sum += term[label != x[static_cast<std::size_t>(j)]];
    }
  }
  return sum;
}

// The terms on the team, each thread those of its nodes in order into a
// list of its own (a node's local term, then the weights of its cut
// edges' lower ends); then the lists added up one after another, the
// additions of the one pass in its order. sum -= a is sum += -a, but for
// a NaN, whose sign the negation would flip: the list holds a itself,
// which an addition hands on as the subtraction does.
double PottsMRF::sharedEnergy(const Labelling& x) const {
  const std::size_t nodes = static_cast<std::size_t>(num_nodes);
  const std::size_t* offsets = adj->offsets()->data();
  const std::int32_t* neighbour = adj->data();
  const double* weight = lambda.data();
  const int threads = team->size();
  energy_terms_.resize(static_cast<std::size_t>(threads));
  energy_term_counts_.resize(static_cast<std::size_t>(threads));
  team->run(threads, [&](int t) {
    std::vector<double>& terms = energy_terms_[static_cast<std::size_t>(t)];
    std::size_t count = 0;
    const std::size_t end = nodes * (t + 1) / threads;
    for (std::size_t i = nodes * t / threads; i < end; ++i) {
      const std::size_t first = offsets[i];
      const std::size_t last = offsets[i + 1];
      // Room for every term the node may have, before they are counted.
      if (terms.size() < count + 1 + (last - first))
        terms.resize(std::max(count + 1 + (last - first), terms.size() + terms.size() / 2 + 1024));
      double* out = terms.data();
      const std::int32_t label = x[i];
      const double local_term = temperature * std::log(local[static_cast<std::int32_t>(i)][label]);
      out[count++] = std::isnan(local_term) ? local_term : -local_term;
      for (std::size_t e = first; e < last; ++e) {
        const std::int32_t j = neighbour[e];
        out[count] = weight[e];
        count += static_cast<std::size_t>((j > static_cast<std::int32_t>(i)) & (label != x[static_cast<std::size_t>(j)]));
      }
    }
    energy_term_counts_[static_cast<std::size_t>(t)] = count;
  });
  double sum = 0.0;
  for (int t = 0; t < threads; ++t) {
    const double* terms = energy_terms_[static_cast<std::size_t>(t)].data();
    const std::size_t count = energy_term_counts_[static_cast<std::size_t>(t)];
    for (std::size_t k = 0; k < count; ++k) sum += terms[k];
  }
  return sum;
}

}  // namespace potts
