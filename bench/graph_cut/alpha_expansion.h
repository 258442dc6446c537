// Alpha-expansion (Boykov, Veksler and Zabih) for a Potts energy with
// weights >= 0, each move one minimum s-t cut (Boykov-Kolmogorov maxflow):
//
//   E(x) = sum_i cost(i, x_i) + sum over edges {i, j} with x_i != x_j of w_ij
//
// It starts from the per-node best labelling and offers every label in turn
// to all nodes at once: the best labelling in which each node keeps its
// label or takes the offered one. A cycle over the labels that lowers the
// energy by nothing ends the run. Each move is exact for weights >= 0 (the
// move's pair terms are then submodular); the result is a local minimum
// with respect to these moves, within a factor 2 of the minimum energy.
#pragma once

#include <maxflow.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "min_cut.h"

namespace potts_bench {

struct ExpansionModel {
  std::int32_t num_nodes = 0;
  std::int32_t num_labels = 0;
  std::vector<double> cost;  // cost[i * num_labels + k]: node i's cost of label k
  std::vector<CutEdge> edges;
};

struct ExpansionResult {
  std::vector<std::int32_t> labels;  // 0-based
  double energy = 0;
  int cycles = 0;  // cycles over the labels, the last one (which gained nothing) included
  int moves = 0;   // moves that lowered the energy
  double seconds = 0;
};

inline double pottsEnergy(const ExpansionModel& model, const std::vector<std::int32_t>& x) {
  double energy = 0;
  const auto k = static_cast<std::size_t>(model.num_labels);
  for (std::size_t i = 0; i < x.size(); ++i)
    energy += model.cost[i * k + static_cast<std::size_t>(x[i])];
  for (const CutEdge& e : model.edges)
    if (x[static_cast<std::size_t>(e.i)] != x[static_cast<std::size_t>(e.j)]) energy += e.weight;
  return energy;
}

// The labelling after the best expansion move of label alpha from x. Node
// i's binary choice y_i is 0 (keep x_i, the source side) or 1 (take alpha,
// the sink side).
inline std::vector<std::int32_t> expansionMove(const ExpansionModel& model,
                                               const std::vector<std::int32_t>& x,
                                               std::int32_t alpha, maxflow::Graph_DDD& graph) {
  const auto n = static_cast<std::size_t>(model.num_nodes);
  const auto k = static_cast<std::size_t>(model.num_labels);
  std::vector<double> keep(n), take(n);
  for (std::size_t i = 0; i < n; ++i) {
    keep[i] = model.cost[i * k + static_cast<std::size_t>(x[i])];
    take[i] = model.cost[i * k + static_cast<std::size_t>(alpha)];
  }
  graph.reset();
  graph.add_node(model.num_nodes);
  for (const CutEdge& e : model.edges) {
    const std::int32_t xi = x[static_cast<std::size_t>(e.i)];
    const std::int32_t xj = x[static_cast<std::size_t>(e.j)];
    // The pair's energies A = E(keep, keep), B = E(keep, take),
    // C = E(take, keep), D = E(take, take) = 0, written as
    // A + (C - A) y_i - C y_j + (B + C - A) (1 - y_i) y_j.
    const double a = xi != xj ? e.weight : 0.0;
    const double b = xi != alpha ? e.weight : 0.0;
    const double c = alpha != xj ? e.weight : 0.0;
    take[static_cast<std::size_t>(e.i)] += c - a;
    take[static_cast<std::size_t>(e.j)] -= c;
    // B + C - A >= 0 for w >= 0: the cut from i (kept) to j (taking alpha).
    const double across = b + c - a;
    if (across > 0) graph.add_edge(e.i, e.j, across, 0.0);
  }
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // Cutting source -> i puts i on the sink side: it pays take[i].
    graph.add_tweights(i, take[u], keep[u]);
  }
  graph.maxflow();
  std::vector<std::int32_t> moved = x;
  for (std::int32_t i = 0; i < model.num_nodes; ++i)
    if (graph.what_segment(i) == maxflow::Graph_DDD::SINK) moved[static_cast<std::size_t>(i)] = alpha;
  return moved;
}

inline ExpansionResult alphaExpansion(const ExpansionModel& model) {
  const auto start = std::chrono::steady_clock::now();
  const auto n = static_cast<std::size_t>(model.num_nodes);
  const auto k = static_cast<std::size_t>(model.num_labels);
  ExpansionResult result;
  // The per-node best labelling (the first label on a tie).
  result.labels.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t v = 1; v < k; ++v)
      if (model.cost[i * k + v] < model.cost[i * k + static_cast<std::size_t>(result.labels[i])])
        result.labels[i] = static_cast<std::int32_t>(v);
  result.energy = pottsEnergy(model, result.labels);
  maxflow::Graph_DDD graph(model.num_nodes, static_cast<int>(model.edges.size()), maxflowFailed);
  for (bool gained = true; gained;) {
    gained = false;
    ++result.cycles;
    for (std::int32_t alpha = 0; alpha < model.num_labels; ++alpha) {
      std::vector<std::int32_t> moved = expansionMove(model, result.labels, alpha, graph);
      const double energy = pottsEnergy(model, moved);
      // A move lowers the energy or leaves the labelling (up to rounding).
      if (energy < result.energy - 1e-9 * (1.0 + (result.energy < 0 ? -result.energy : result.energy))) {
        result.labels.swap(moved);
        result.energy = energy;
        ++result.moves;
        gained = true;
      }
    }
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace potts_bench
