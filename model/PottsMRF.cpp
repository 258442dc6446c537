#include "model/PottsMRF.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    services.warning(kTemperatureClampWarning);
    T = kMinTemperature;
  }
  // A NaN on either side counts as a change.
  if (!(T == temperature)) {
    const double exponent = temperature / T;
    double* potential = local.data();
    // Each potential on its own: shared out, the same doubles.
    const PotentialsCopy copy = potentials_copy;
    if (copy.rows != nullptr && copy.values > 0 &&
        local.numEntries() == static_cast<std::size_t>(num_nodes) * copy.values) {
      // Node by node, each row into the copy too as it is written.
      const std::size_t k = copy.values;
      shareOut(team, local.numEntries() / k, kEntriesWorthThreads / k, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          double* row = potential + i * k;
          const std::size_t place = copy.places != nullptr ? static_cast<std::size_t>(copy.places[i]) : i;
          unsigned char* into = copy.rows + place * copy.stride;
          for (std::size_t v = 0; v < k; ++v) {
            const double tempered = std::pow(row[v], exponent);
            row[v] = tempered;
            std::memcpy(into + v * sizeof(double), &tempered, sizeof(double));
          }
        }
      });
      copy_of_change = temperature_changes + 1;
    } else {
      shareOut(team, local.numEntries(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) potential[n] = std::pow(potential[n], exponent);
      });
    }
    ++temperature_changes;
  }
  temperature = T;
}

// The sum of the definition, term by term in its order. On one thread in
// one pass, in which an agreeing neighbour adds 0.0 in place of a branch
// that no predictor can guess: the sum starts at +0.0, no addition or
// subtraction of the terms makes it -0.0 (an exact zero of two nonzero
// terms is +0.0), and adding +0.0 leaves every other double as it is. The
// additions wait on one another, but the logs do not wait on them, so the
// two overlap. On the team the threads list the terms, a list a range of
// nodes, and the calling thread adds the lists up one after another: the
// same additions in the same order, over contiguous doubles.
double PottsMRF::energy(const Labelling& x) const {
  const std::size_t nodes = static_cast<std::size_t>(std::max(num_nodes, 0));
  double sum = 0.0;
  if (team != nullptr && team->size() > 1 && nodes >= kEntriesWorthThreads) {
    const int threads = team->size();
    makeRoomForTerms(threads);
    team->run(threads, [&](int t) {
      const std::size_t slice = static_cast<std::size_t>(t);
      energy_term_counts_[slice] =
          energyTerms(x, nodes * t / threads, nodes * (t + 1) / threads, energy_terms_[slice]);
    });
    for (std::size_t t = 0; t < energy_terms_.size(); ++t) {
      const double* term = energy_terms_[t].data();
      for (std::size_t k = 0; k < energy_term_counts_[t]; ++k) sum += term[k];
    }
    return sum;
  }
  const std::size_t* offsets = adj->offsets() ? adj->offsets()->data() : nullptr;
  const std::int32_t* neighbour = adj->data();
  const std::size_t* weight_offsets = lambda.offsets() ? lambda.offsets()->data() : nullptr;
  const double* weight = lambda.data();
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::int32_t label = x[i];
    sum -= temperature * std::log(local[static_cast<std::int32_t>(i)][label]);
    const std::size_t first = offsets[i];
    const double* weights = weight + weight_offsets[i];
    for (std::size_t e = first; e < offsets[i + 1]; ++e) {
      const std::int32_t j = neighbour[e];
      if (j <= static_cast<std::int32_t>(i)) continue;
      const double term[2] = {0.0, weights[e - first]};
      sum += term[label != x[static_cast<std::size_t>(j)]];
    }
  }
  return sum;
}

// The lists are made here, on the calling thread, with room for every term
// a slice may have: a thread that allocates or frees memory gets an arena
// of the C library's of its own, 64 MB of address space kept for the
// process's life. A slice writes at most its nodes' local terms, its
// entries towards greater neighbours and, past them, a node's list of
// entries (energyTerms writes each entry before it counts it).
void PottsMRF::makeRoomForTerms(int threads) const {
  const std::size_t count = static_cast<std::size_t>(threads);
  if (energy_terms_.size() == count) return;
  energy_terms_.assign(count, {});
  energy_term_counts_.assign(count, 0);
  const std::size_t nodes = static_cast<std::size_t>(num_nodes);
  const std::size_t* offsets = adj->offsets()->data();
  const std::int32_t* neighbour = adj->data();
  for (std::size_t t = 0; t < count; ++t) {
    std::size_t room = 0;
    std::size_t longest = 0;
    for (std::size_t i = nodes * t / count; i < nodes * (t + 1) / count; ++i) {
      room += 1;
      for (std::size_t e = offsets[i]; e < offsets[i + 1]; ++e)
        room += static_cast<std::size_t>(neighbour[e] > static_cast<std::int32_t>(i));
      longest = std::max(longest, offsets[i + 1] - offsets[i]);
    }
    energy_terms_[t].resize(room + longest);
  }
}

// For each node of begin .. end - 1 in order, its local term, then the
// weight of each entry whose neighbour is greater and labelled otherwise;
// `terms` has room for them (makeRoomForTerms). sum -= a is sum += -a,
// but for a NaN, whose sign the negation would flip: the list holds a
// itself, which an addition hands on as the subtraction does.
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
    // makeRoomForTerms made room for every term of the slice: a worker
    // never grows the list.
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
