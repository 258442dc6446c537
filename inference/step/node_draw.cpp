#include "inference/step/node_draw.h"

namespace potts {

namespace {

// Calls visit(value, node) for every generator value with the node that the
// linear scan over node_probs picks for it, in one merged pass: the draws
// grow with the value and the running sums never decrease (the entries are
// not negative), so the first sum above a draw lies at or after the first
// sum above any smaller draw. A value whose draw no sum exceeds gets
// num_nodes, where the scan falls through to node 0. Stops when visit
// returns false.
template <class Visit>
void forEveryValue(const double* node_probs, std::int32_t num_nodes, Visit visit) {
  std::int32_t node = 0;
  double sum = 0.0 + node_probs[0];
  for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
    const double u = drawFromValue(value);
    while (node < num_nodes && !(sum > u)) {
      ++node;
      if (node < num_nodes) sum += node_probs[node];
    }
    if (!visit(value, node)) return;
  }
}

}  // namespace

NodeDraw::NodeDraw(const double* node_probs, std::int32_t num_nodes)
    : num_nodes_(num_nodes),
      values_per_draw_(num_nodes <= 0 ? 0 : num_nodes > kSingleValueLimit ? 2 : 1) {
  if (values_per_draw_ != 1) return;

  codes_.assign(static_cast<std::size_t>(kGeneratorValueCount) / 4, 0);
  bool corrections = true;
  forEveryValue(node_probs, num_nodes, [&](std::int32_t value, std::int32_t node) {
    const std::int32_t estimate =
        static_cast<std::int32_t>(static_cast<std::int64_t>(value) * num_nodes / kGeneratorMax);
    unsigned code;
    if (node == num_nodes) code = 3;
    else if (node == estimate) code = 0;
    else if (node == estimate - 1) code = 1;
    else if (node == estimate + 1) code = 2;
    else return corrections = false;
    codes_[static_cast<std::size_t>(value) >> 2] |= static_cast<std::uint8_t>(code << ((value & 3) * 2));
    return true;
  });
  if (corrections) return;

  std::vector<std::uint8_t>().swap(codes_);
  table_.resize(static_cast<std::size_t>(kGeneratorValueCount));
  forEveryValue(node_probs, num_nodes, [&](std::int32_t value, std::int32_t node) {
    table_[value] = static_cast<std::uint16_t>(node == num_nodes ? 0 : node);
    return true;
  });
}

}  // namespace potts
