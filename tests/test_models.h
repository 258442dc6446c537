// Small Potts models for the sampler and annealing tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/random_source.h"
#include "model/PottsMRF.h"
#include "model/types.h"
#include "recording_host_services.h"

namespace potts {
namespace testing {

// A graph and a Potts model on it, filled as the front end fills one: label
// counts, local potentials (all 1.0 unless set), one weight for every entry.
// The model's warnings go to `host`.
// Returned by value through guaranteed elision; neither copied nor moved,
// since the model keeps a pointer to the graph.
class TestModel {
 public:
  TestModel(const std::vector<std::vector<std::int32_t>>& neighbours,
            const std::vector<std::int32_t>& num_values, double weight = 1.0)
      : adj(AdjacencyList::fromRows(neighbours)), model(&adj, host) {
    model.num_values = num_values;
    model.initLocal();
    model.initLambda();
    std::fill(model.lambda.data(), model.lambda.data() + model.lambda.numEntries(), weight);
  }
  TestModel(const TestModel&) = delete;
  TestModel& operator=(const TestModel&) = delete;

  // Local potentials varied over nodes and values, all positive, so that no
  // two labels are alike.
  void varyPotentials() {
    for (std::int32_t i = 0; i < model.num_nodes; ++i)
      for (std::int32_t v = 0; v < model.local[i].size(); ++v)
        model.local[i][v] = 0.3 + static_cast<double>((i * 7 + v * 13) % 11) / 8.0;
  }

  RecordingHostServices host;
  AdjacencyList adj;
  PottsMRF model;
};

// The 4-neighbour grid of width x height nodes, row by row.
inline std::vector<std::vector<std::int32_t>> gridNeighbours(std::int32_t width,
                                                             std::int32_t height) {
  std::vector<std::vector<std::int32_t>> neighbours(static_cast<std::size_t>(width) * height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      auto& list = neighbours[static_cast<std::size_t>(y) * width + x];
      if (y > 0) list.push_back((y - 1) * width + x);
      if (x > 0) list.push_back(y * width + x - 1);
      if (x + 1 < width) list.push_back(y * width + x + 1);
      if (y + 1 < height) list.push_back((y + 1) * width + x);
    }
  }
  return neighbours;
}

// A path 0 - 1 - ... - (n - 1).
inline std::vector<std::vector<std::int32_t>> pathNeighbours(std::int32_t n) {
  std::vector<std::vector<std::int32_t>> neighbours(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    neighbours[i].push_back(i + 1);
    neighbours[i + 1].push_back(i);
  }
  return neighbours;
}

// n nodes without edges.
inline std::vector<std::vector<std::int32_t>> isolatedNodes(std::int32_t n) {
  return std::vector<std::vector<std::int32_t>>(static_cast<std::size_t>(n));
}

// A random new number for each of n nodes (a permutation).
inline std::vector<std::int32_t> randomNumbering(std::int32_t n, std::uint32_t seed) {
  std::vector<std::int32_t> to(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) to[static_cast<std::size_t>(i)] = i;
  std::uint32_t state = seed;
  for (std::size_t k = to.size(); k > 1; --k) {
    const auto high = static_cast<std::uint32_t>(advanceLcgState(state));
    const auto low = static_cast<std::uint32_t>(advanceLcgState(state));
    std::swap(to[k - 1], to[(high << 15 | low) % k]);
  }
  return to;
}

// Each entry kept at its lower-numbered end only: lists held at one end.
inline std::vector<std::vector<std::int32_t>> heldAtLowerEnds(std::vector<std::vector<std::int32_t>> neighbours) {
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    auto& list = neighbours[i];
    list.erase(std::remove_if(list.begin(), list.end(), [&](std::int32_t j) { return static_cast<std::size_t>(j) < i; }),
               list.end());
  }
  return neighbours;
}

// The graph with node i numbered to[i], each list in its order.
inline std::vector<std::vector<std::int32_t>> renumbered(const std::vector<std::vector<std::int32_t>>& neighbours,
                                                         const std::vector<std::int32_t>& to) {
  std::vector<std::vector<std::int32_t>> out(neighbours.size());
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    auto& list = out[static_cast<std::size_t>(to[i])];
    for (const std::int32_t j : neighbours[i]) list.push_back(to[static_cast<std::size_t>(j)]);
  }
  return out;
}

// A model that is not a PottsMRF but has a Potts model's terms: its pair
// terms forward to a PottsMRF, so a sampler on it goes the generic way
// (virtual pairPotential) and must move exactly as on the Potts model. Can
// record every pairPotential call.
class ForwardingMRF final : public MRF {
 public:
  struct Call {
    std::int32_t i, k, a, b;
    bool operator==(const Call& other) const {
      return i == other.i && k == other.k && a == other.a && b == other.b;
    }
  };

  explicit ForwardingMRF(PottsMRF& inner) : MRF(inner.adj), inner(inner) { mirror(); }

  double pairPotential(std::int32_t i, std::int32_t k, std::int32_t a,
                       std::int32_t b) const override {
    if (recording) calls.push_back({i, k, a, b});
    if (drawing_from != nullptr) drawing_from->next();
    return inner.pairPotential(i, k, a, b);
  }
  double pairEnergy(std::int32_t i, std::int32_t k, std::int32_t a,
                    std::int32_t b) const override {
    return inner.pairEnergy(i, k, a, b);
  }
  void setTemperature(double T) override {
    inner.setTemperature(T);
    mirror();
  }
  double energy(const Labelling& x) const override { return inner.energy(x); }
  bool hasPairPotentials() const override { return inner.hasPairPotentials(); }

  PottsMRF& inner;
  bool recording = false;
  // When set, takes a value of its own from this source in every pair term:
  // a model whose code draws.
  RandomSource* drawing_from = nullptr;
  mutable std::vector<Call> calls;

 private:
  void mirror() {
    num_values = inner.num_values;
    local = inner.local;
    temperature = inner.temperature;
  }
};

}  // namespace testing
}  // namespace potts
