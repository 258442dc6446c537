// PottsMRF: the Potts model on the graph of an AdjacencyList.
//
// With L_i(v) the local potential given for label v of node i (written at
// temperature 1.0), the energy of a labelling x is
//
//   E(x) = - sum_i log L_i(x_i)  +  sum_{(i,k): j = adj[i][k] > i, x_i != x_j} lambda[i][k]
//
// so equal neighbouring labels cost nothing and different ones cost the
// weight of the entry in the lower-numbered node's list. E does not depend
// on the temperature. At temperature T the model describes the distribution
// proportional to exp(-E(x) / T): local[i][v] holds L_i(v)^(1/T) and
// pairPotential returns exp(-lambda[i][k] / T) for different labels.
//
//   potts::StreamHostServices services;
//   potts::PottsMRF model(&adj, services);
//   model.num_values = ...;  model.initLocal();  /* fill model.local */
//   model.initLambda();      /* fill model.lambda */
//   model.setTemperature(0.5);
//   double e = model.energy(labels);
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/host_services.h"
#include "model/MRF.h"

namespace potts {

class PottsMRF final : public MRF {
 public:
  // Warns through `services` (on a change of temperature), which must
  // outlive the model.
  PottsMRF(const AdjacencyList* adj, HostServices& services);
  ~PottsMRF() override;

  // 1.0 for equal labels, else exp(-(lambda[i][k] / temperature)). Uses the
  // weight stored under the entry asked about, in node i's list. Defined
  // here so that a sampler that knows its model is a Potts model can inline
  // it into its inner loop.
  double pairPotential(std::int32_t i, std::int32_t k, std::int32_t a,
                       std::int32_t b) const override {
    if (a == b) return 1.0;
    return std::exp(-(lambda[i][k] / temperature));
  }
  // 0.0 for equal labels, else lambda[i][k].
  double pairEnergy(std::int32_t i, std::int32_t k, std::int32_t a,
                    std::int32_t b) const override {
    if (a == b) return 0.0;
    return lambda[i][k];
  }
  // Refuses (with a warning) while there are no local potentials; raises T
  // below 0.01 to 0.01 (with a warning); on a change, raises every stored
  // potential to the power old/new.
  void setTemperature(double T) override;
  double energy(const Labelling& x) const override;
  bool hasPairPotentials() const override { return static_cast<bool>(lambda); }

  // Allocates lambda with one weight per entry of every neighbour list, all
  // 0.0. A second call starts the table afresh.
  void initLambda();

  // lambda[i][k]: the coupling weight of adjacency entry (i, k), as written;
  // never re-scaled. Absent until initLambda.
  NodeTable<double> lambda;

  // Where the model's warnings go.
  HostServices& services;

  // How many times setTemperature has re-scaled the stored potentials: a
  // sampler that keeps a copy of them knows from it when the copy is out of
  // date (the same temperature reached again need not give the same
  // doubles). The potentials must change only through setTemperature while
  // a sampler runs on the model.
  std::uint64_t temperature_changes = 0;

  // A copy of the stored potentials that a sampler keeps in memory of its
  // own (node records), written by a change of temperature in the same
  // pass as the table, so that it costs no pass of its own: node i's
  // `values` potentials at rows + i * stride (or at its place, see below),
  // every node having `values` of them. The sampler sets it and clears it
  // before the memory goes.
  struct PotentialsCopy {
    unsigned char* rows = nullptr;
    std::size_t stride = 0;
    std::size_t values = 0;
    // Node i's row lies at place places[i] where set.
    const std::int32_t* places = nullptr;
  };
  PotentialsCopy potentials_copy;
  // temperature_changes when the copy was last written with the table.
  std::uint64_t copy_of_change = 0;

  // The stage ends share their passes out among the team's threads from
  // kEntriesWorthThreads potentials (or nodes, for the energy) on
  // (common/shared_ranges.h).

 private:
  std::size_t energyTerms(const Labelling& x, std::size_t begin, std::size_t end,
                          std::vector<double>& terms) const;
  // The energy's terms in the order of its sum, a list a thread, kept for
  // the next stage.
  mutable std::vector<std::vector<double>> energy_terms_;
  mutable std::vector<std::size_t> energy_term_counts_;
  // Lists for `threads` slices, each with room for all its terms.
  void makeRoomForTerms(int threads) const;
};

// The texts of the model's warnings.
extern const char* const kNoLocalPotentialsWarning;
extern const char* const kTemperatureClampWarning;

// Lowest temperature the model accepts: the potentials are raised to 1/T.
constexpr double kMinTemperature = 0.01;

}  // namespace potts
