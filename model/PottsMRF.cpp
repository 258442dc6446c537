#include "model/PottsMRF.h"

#include <cmath>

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
    const std::size_t count = local.numEntries();
    for (std::size_t n = 0; n < count; ++n) potential[n] = std::pow(potential[n], exponent);
    ++temperature_changes;
  }
  temperature = T;
}

double PottsMRF::energy(const Labelling& x) const {
  double sum = 0.0;
  for (std::int32_t i = 0; i < num_nodes; ++i) {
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

}  // namespace potts
