// The types shared by the model, the sampler and the front end.
#pragma once

#include <cstdint>
#include <vector>

#include "model/node_table.h"

namespace potts {

// Node i's neighbours as 0-based node indices, in the order given. Position k
// in node i's list keys the pair data of adjacency entry (i, k). An edge
// {i, j} is expected in both lists. Row views: adj[i].size(), adj[i][k].
using AdjacencyList = NodeTable<std::int32_t>;

// One 0-based label per node; node i's label lies in 0 .. num_values[i] - 1.
using Labelling = std::vector<std::int32_t>;

}  // namespace potts
