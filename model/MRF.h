// MRF: a pairwise Markov random field over an undirected graph.
//
// Node i takes one of num_values[i] labels (0-based) and has one local
// potential per label; every adjacency entry (node i, position k in i's
// neighbour list) has a pair term of the label of i and the label of its
// k-th neighbour. The base holds what every pairwise model shares: the graph,
// the label counts, the local potentials and the temperature. A concrete
// model (PottsMRF) supplies the pair terms, tempering and the energy.
//
// Members are read and written directly by the front end and the samplers:
//
//   potts::AdjacencyList adj = potts::AdjacencyList::fromRows({{1}, {0}});
//   potts::PottsMRF model(&adj, services);
//   model.num_values = {2, 2};
//   model.initLocal();                    // every potential 1.0
//   model.local[0][1] = 3.0;
#pragma once

#include <cstdint>
#include <vector>

#include "model/types.h"

namespace potts {

class ThreadTeam;

class MRF {
 public:
  // Keeps a pointer to `adj`, which must outlive the model and not change
  // while it exists. num_nodes is adj's number of lists.
  explicit MRF(const AdjacencyList* adj);
  virtual ~MRF();
  MRF(const MRF&) = delete;
  MRF& operator=(const MRF&) = delete;

  // Factor of adjacency entry (i, k) for label a of i and label b of its
  // k-th neighbour, at the current temperature:
  // exp(-pairEnergy(i, k, a, b) / temperature).
  virtual double pairPotential(std::int32_t i, std::int32_t k, std::int32_t a,
                               std::int32_t b) const = 0;
  // Energy of adjacency entry (i, k); independent of the temperature.
  virtual double pairEnergy(std::int32_t i, std::int32_t k, std::int32_t a,
                            std::int32_t b) const = 0;
  // Makes T (or a corrected value) the current temperature and re-scales the
  // stored potentials to it; may warn and refuse or correct the value.
  virtual void setTemperature(double T) = 0;
  // Energy of a whole labelling of num_nodes labels.
  virtual double energy(const Labelling& x) const = 0;
  // Whether the pair data have been allocated.
  virtual bool hasPairPotentials() const = 0;

  // Allocates local with num_values[i] entries for every node, all 1.0.
  // num_values must be written first. A second call starts the table afresh.
  void initLocal();

  std::int32_t num_nodes;
  std::vector<std::int32_t> num_values;  // all 0 at construction
  const AdjacencyList* adj;
  // local[i][v]: the potential of label v of node i as stored at the current
  // temperature. Absent (tests false) until initLocal.
  NodeTable<double> local;
  double temperature;  // 1.0 at construction
  // Threads that a change of temperature and the energy may share a large
  // model's work with, with the results of one thread; none by default.
  // Whoever sets it keeps the team alive while it is set.
  ThreadTeam* team = nullptr;
};

}  // namespace potts
