// The steps of a burn-in with their values read from the source in blocks,
// so that the nodes of the coming steps are known and their data can be
// fetched ahead. The block is topped up before it holds fewer than the steps
// looked ahead at, and never takes from the source more than the steps use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/random_source.h"

namespace potts {

// Steps whose values are taken from the source at a time.
constexpr std::size_t kBlockSteps = 256;

// The values a step takes: the node's (one or two), then the value's and
// the acceptance's.
inline std::size_t valuesPerStep(std::int32_t values_per_node_draw) {
  return static_cast<std::size_t>(values_per_node_draw) + 2;
}

// A move of the chain: the node stepped and its label afterwards.
struct Move {
  std::int32_t node;
  std::int32_t label;
};

// What production code does with each move: nothing. Tests pass one that
// records the history.
struct IgnoreMoves {
  void operator()(const Move&) const {}
};

// Calls step(values, available) `steps` times, `values` pointing at the
// step's own values of `per_step` and `available` counting the whole steps
// in the block from there; `block_values` has room for kBlockSteps steps and
// `look_ahead` (fewer) steps are kept in it while the source has them.
template <class Step>
void runInBlocks(std::int64_t steps, std::size_t per_step, std::size_t look_ahead, RandomSource& source,
                 std::vector<std::int32_t>& block_values, Step&& step) {
  const std::size_t look_ahead_values = look_ahead * per_step;
  std::int32_t* block = block_values.data();
  const std::size_t capacity = block_values.size();
  // Values not yet taken from the source, and those in the block not yet used.
  std::uint64_t to_draw = static_cast<std::uint64_t>(steps) * per_step;
  std::size_t first = 0;
  std::size_t last = 0;
  for (; steps > 0; --steps) {
    if (last - first < look_ahead_values && to_draw > 0) {
      std::memmove(block, block + first, (last - first) * sizeof *block);
      last -= first;
      first = 0;
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - last, to_draw));
      source.fill(block + last, count);
      last += count;
      to_draw -= count;
    }
    step(block + first, (last - first) / per_step);
    first += per_step;
  }
}

}  // namespace potts
