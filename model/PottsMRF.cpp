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

// The energy's terms, in the order of its sum, are written out by node
// ranges (on the team, a range a thread) into lists, and the lists added
// up one after another: the additions of the definition in its order,
// over contiguous doubles, without a branch on the labels. One thread
// writes and adds a few thousand nodes at a time, in lists that stay in
// its caches.
double PottsMRF::energy(const Labelling& x) const {
  const std::size_t nodes = static_cast<std::size_t>(std::max(num_nodes, 0));
  double sum = 0.0;
  const auto add = [&sum](const std::vector<double>& terms, std::size_t count) {
    const double* term = terms.data();
    for (std::size_t k = 0; k < count; ++k) sum += term[k];
  };
  if (team != nullptr && team->size() > 1 && nodes >= kEntriesWorthThreads) {
    const int threads = team->size();
    energy_terms_.resize(static_cast<std::size_t>(threads));
    energy_term_counts_.resize(static_cast<std::size_t>(threads));
    team->run(threads, [&](int t) {
      const std::size_t slice = static_cast<std::size_t>(t);
      energy_term_counts_[slice] =
          energyTerms(x, nodes * t / threads, nodes * (t + 1) / threads, energy_terms_[slice]);
    });
    for (std::size_t t = 0; t < energy_terms_.size(); ++t) add(energy_terms_[t], energy_term_counts_[t]);
    return sum;
  }
  constexpr std::size_t kNodesAtATime = 2048;
  energy_terms_.resize(1);
  for (std::size_t begin = 0; begin < nodes; begin += kNodesAtATime)
    add(energy_terms_[0], energyTerms(x, begin, std::min(nodes, begin + kNodesAtATime), energy_terms_[0]));
  return sum;
}

// For each node of begin .. end - 1 in order, its local term, then the
// weight of each entry whose neighbour is greater and labelled otherwise;
// `terms` grows to hold them. sum -= a is sum += -a, but for a NaN, whose
// sign the negation would flip: the list holds a itself, which an
// addition hands on as the subtraction does.
std::size_t PottsMRF::energyTerms(const Labelling& x, std::size_t begin, std::size_t end,
                                  std::vector<double>& terms) const {
  const std::size_t* offsets = adj->offsets()->data();
  const std::int32_t* neighbour = adj->data();
  const std::size_t* weight_offsets = lambda.offsets()->data();
  const double* weight = lambda.data();
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const std::size_t first = offsets[i];
    const std::size_t last = offsets[i + 1];
    // Room for every term the node may have, before they are counted.
    if (terms.size() < count + 1 + (last - first))
      terms.resize(std::max(count + 1 + (last - first), terms.size() + terms.size() / 2 + 1024));
    double* out = terms.data();
    const std::int32_t label = x[i];
    const double local_term = temperature * std::log(local[static_cast<std::int32_t>(i)][label]);
    out[count++] = std::isnan(local_term) ? local_term : -local_term;
    const double* weights = weight + weight_offsets[i];
    for (std::size_t e = first; e < last; ++e) {
      const std::int32_t j = neighbour[e];
      out[count] = weights[e - first];
      count += static_cast<std::size_t>((j > static_cast<std::int32_t>(i)) & (label != x[static_cast<std::size_t>(j)]));
    }
  }
  return count;
}

}  // namespace potts
