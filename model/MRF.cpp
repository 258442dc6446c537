/*
 * Sizes a model's tables from its graph and label counts.
 */
#include "model/MRF.h"

namespace potts {

// num_nodes must stay declared before num_values, whose size reads it.
MRF::MRF(const AdjacencyList* adj)
    : num_nodes(adj->numRows()),
      num_values(static_cast<std::size_t>(num_nodes), 0),
      adj(adj),
      temperature(1.0) {}

MRF::~MRF() = default;

void MRF::initLocal() {
  local = NodeTable<double>(rowOffsetsFromLengths(num_values.data(), num_nodes), 1.0);
}

}  // namespace potts
