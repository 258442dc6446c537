// The models that the step is measured on, built the same way by the C++
// benchmarks (sampler_bench.cpp) and by the program that times two trees
// against each other (step_kinds.cpp), from the API that every tree has.
//
// Three kinds of graph:
// - the 4-neighbour grid of side x side nodes, as an image gives;
// - the 6-neighbour volume of side^3 nodes, as a scan gives;
// - a random graph of n nodes and 2n edges between distinct nodes drawn at
//   random (mean degree about 4), each listed at both ends, every list in
//   increasing order, as a user's sparse network would be: its neighbours lie
//   anywhere in memory, and a few nodes have many more than 4 or none.
// Local potentials spread over (0.05, 1] like an image's data term; every
// weight 1.0 (uniform), or (varied) weights that differ from edge to edge,
// as contrast-sensitive ones do, the same at both ends of an edge.
//
//   potts::StepModel grid(potts::GraphKind::kGrid, 100, 8, /*varied=*/false);
//   potts::Metropolis sampler(&grid.model, potts::randomLabels(grid.model.num_nodes, 8), source);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/random_source.h"
#include "model/PottsMRF.h"
#include "recording_host_services.h"

namespace potts {

enum class GraphKind { kGrid, kRandom, kVolume };

inline const char* kindName(GraphKind kind) {
  switch (kind) {
    case GraphKind::kGrid:
      return "grid";
    case GraphKind::kRandom:
      return "random";
    case GraphKind::kVolume:
      return "volume";
  }
  return "?";
}

// Nodes of a graph of the kind by its size: a side, or n for the random graph.
inline std::int64_t kindNodes(GraphKind kind, std::int64_t size) {
  switch (kind) {
    case GraphKind::kGrid:
      return size * size;
    case GraphKind::kVolume:
      return size * size * size;
    case GraphKind::kRandom:
      break;
  }
  return size;
}

// The lattice of side^dimensions nodes, each joined to the nodes one step
// away along every axis, its list in increasing order.
inline AdjacencyList latticeAdjacency(std::int32_t side, int dimensions) {
  std::int64_t nodes = 1;
  std::vector<std::int64_t> strides;  // from the largest
  for (int d = 0; d < dimensions; ++d) {
    strides.insert(strides.begin(), nodes);
    nodes *= side;
  }
  auto offsets = std::make_shared<RowOffsets>();
  std::vector<std::int32_t> neighbours;
  offsets->reserve(static_cast<std::size_t>(nodes) + 1);
  neighbours.reserve(static_cast<std::size_t>(nodes) * 2 * dimensions);
  offsets->push_back(0);
  for (std::int64_t i = 0; i < nodes; ++i) {
    for (const std::int64_t stride : strides)
      if ((i / stride) % side > 0) neighbours.push_back(static_cast<std::int32_t>(i - stride));
    for (auto stride = strides.rbegin(); stride != strides.rend(); ++stride)
      if ((i / *stride) % side + 1 < side) neighbours.push_back(static_cast<std::int32_t>(i + *stride));
    offsets->push_back(neighbours.size());
  }
  return AdjacencyList(std::move(offsets), std::move(neighbours));
}

// The random graph's 2n edges, drawn again on every call from the same
// seed, handed to edge(a, b).
template <class Edge>
void randomEdges(std::int32_t n, Edge&& edge) {
  if (n < 2) return;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto node = [&]() {  // splitmix64, scaled to 0 .. n-1
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<std::int32_t>(((z >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  };
  for (std::int64_t e = 0; e < 2 * static_cast<std::int64_t>(n); ++e) {
    const std::int32_t a = node();
    std::int32_t b = node();
    while (b == a) b = node();
    edge(a, b);
  }
}

inline AdjacencyList randomGraphAdjacency(std::int32_t n) {
  std::vector<std::size_t> next(static_cast<std::size_t>(n) + 1, 0);
  randomEdges(n, [&](std::int32_t a, std::int32_t b) {
    ++next[static_cast<std::size_t>(a) + 1];
    ++next[static_cast<std::size_t>(b) + 1];
  });
  for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
  std::vector<std::int32_t> neighbours(next.back());
  randomEdges(n, [&](std::int32_t a, std::int32_t b) {
    neighbours[next[static_cast<std::size_t>(a)]++] = b;
    neighbours[next[static_cast<std::size_t>(b)]++] = a;
  });
  // next[i] is now where list i ends. An edge drawn twice is one edge.
  auto offsets = std::make_shared<RowOffsets>();
  offsets->reserve(static_cast<std::size_t>(n) + 1);
  offsets->push_back(0);
  std::size_t begin = 0, kept = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t end = next[static_cast<std::size_t>(i)];
    std::sort(neighbours.begin() + static_cast<std::ptrdiff_t>(begin),
              neighbours.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t p = begin; p < end; ++p) {
      const std::int32_t j = neighbours[p];
      if (p == begin || j != neighbours[p - 1]) neighbours[kept++] = j;
    }
    begin = end;
    offsets->push_back(kept);
  }
  neighbours.resize(kept);
  neighbours.shrink_to_fit();
  return AdjacencyList(std::move(offsets), std::move(neighbours));
}

inline AdjacencyList kindAdjacency(GraphKind kind, std::int32_t size) {
  switch (kind) {
    case GraphKind::kGrid:
      return latticeAdjacency(size, 2);
    case GraphKind::kVolume:
      return latticeAdjacency(size, 3);
    case GraphKind::kRandom:
      break;
  }
  return randomGraphAdjacency(size);
}

// The varied weight of the edge between nodes a and b: 0.2 .. 2.198.
inline double variedWeight(std::int32_t a, std::int32_t b) {
  const auto low = static_cast<std::uint32_t>(std::min(a, b));
  const auto high = static_cast<std::uint32_t>(std::max(a, b));
  return 0.2 + static_cast<double>((low * 2654435761u ^ high) % 1000) / 500.0;
}

// A Potts model on a graph of the kind, as the front end fills one.
struct StepModel {
  StepModel(GraphKind kind, std::int32_t size, std::int32_t labels, bool varied)
      : adj(kindAdjacency(kind, size)), model(&adj, silent) {
    model.num_values.assign(static_cast<std::size_t>(model.num_nodes), labels);
    model.initLocal();
    std::uint32_t hash = 12345u;
    double* potential = model.local.data();
    for (std::size_t n = 0; n < model.local.numEntries(); ++n)
      potential[n] = 0.05 + 0.95 * drawFromValue(advanceLcgState(hash));
    model.initLambda();
    for (std::int32_t i = 0; i < model.num_nodes; ++i) {
      const auto neighbours = adj[i];
      for (std::int32_t k = 0; k < neighbours.size(); ++k)
        model.lambda[i][k] = varied ? variedWeight(i, neighbours[k]) : 1.0;
    }
  }
  SilentHostServices silent;
  AdjacencyList adj;
  PottsMRF model;
};

// The sizes that the step is measured at, per kind: about 10^3, 10^4,
// 10^5, 10^6 and 1.7e7 nodes (the volume also 2.1e6), with the label
// counts of each kind.
struct KindSizes {
  GraphKind kind;
  std::vector<std::int32_t> sizes;
  std::vector<std::int32_t> labels;
};
inline const std::vector<KindSizes>& stepKindSizes() {
  static const std::vector<KindSizes> sizes = {
      {GraphKind::kGrid, {32, 100, 316, 1000, 4096}, {2, 8}},
      {GraphKind::kRandom, {1024, 10000, 100000, 1000000, 16777216}, {2, 8}},
      {GraphKind::kVolume, {10, 22, 46, 100, 128, 256}, {2, 3, 8}},
  };
  return sizes;
}

// Models of more nodes than this take gigabytes and seconds to build: the
// measurements leave them out unless asked for.
constexpr std::int64_t kLargeModelNodes = 10000000;

// A labelling with every label equally likely, the same for every tree.
inline Labelling randomLabels(std::int32_t num_nodes, std::int32_t labels) {
  std::uint32_t state = 2024u;
  Labelling start(static_cast<std::size_t>(num_nodes));
  for (auto& label : start) label = advanceLcgState(state) % labels;
  return start;
}

}  // namespace potts
