// The flat arrays that a Potts step reads and writes: the sampler's and the
// model's tables taken apart once per burn-in, rather than read through the
// tables' views at every step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inference/step/node_draw.h"

namespace potts {

struct PottsArrays {
  std::int32_t num_nodes;
  const NodeDraw* node_draw;
  std::int32_t values_per_node_draw;
  std::int32_t* labels;
  const std::size_t* adj_offsets;
  const std::int32_t* neighbours;
  const std::size_t* value_offsets;
  double* proposals;
  const std::size_t* local_offsets;
  const double* local;
  // k when every node has k values, in rows laid out one after another in
  // both value tables: row i then starts at i * k, no offset to read.
  std::size_t values_per_node;
};

}  // namespace potts
