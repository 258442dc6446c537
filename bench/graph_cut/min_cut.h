// The exact minimiser of a 2-label Potts energy with weights >= 0, by one
// minimum s-t cut (Boykov-Kolmogorov maxflow):
//
//   E(x) = sum_i cost_x_i(i) + sum over edges {i, j} with x_i != x_j of w_ij
//
// Label 0 is the source side, label 1 the sink side: node i's two costs
// are its terminal capacities, and every edge is an arc pair of capacity
// w_ij. Exact only for costs and weights >= 0 (maxflow's requirement).
#pragma once

#include <maxflow.h>

#include <cstdint>
#include <new>
#include <vector>

namespace potts_bench {

struct CutEdge {
  std::int32_t i, j;  // 0-based node numbers, each edge once
  double weight;
};

[[noreturn]] inline void maxflowFailed(const char*) { throw std::bad_alloc(); }

// One 0/1 label per node: cost0[i] and cost1[i] are node i's costs of
// labels 0 and 1.
inline std::vector<std::int32_t> minCutLabels(const std::vector<double>& cost0,
                                              const std::vector<double>& cost1,
                                              const std::vector<CutEdge>& edges) {
  const auto num_nodes = static_cast<std::int32_t>(cost0.size());
  maxflow::Graph_DDD graph(num_nodes, static_cast<int>(edges.size()), maxflowFailed);
  graph.add_node(num_nodes);
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    // Cutting source -> i puts i on the sink side (label 1), and the reverse.
    const auto n = static_cast<std::size_t>(i);
    graph.add_tweights(i, cost1[n], cost0[n]);
  }
  for (const CutEdge& e : edges) graph.add_edge(e.i, e.j, e.weight, e.weight);
  graph.maxflow();
  std::vector<std::int32_t> x(static_cast<std::size_t>(num_nodes));
  for (std::int32_t i = 0; i < num_nodes; ++i)
    x[static_cast<std::size_t>(i)] = graph.what_segment(i) == maxflow::Graph_DDD::SINK ? 1 : 0;
  return x;
}

}  // namespace potts_bench
