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

// A move of the chain: the node stepped and its label afterwards. (Two
// words: a third field, such as whether the label changed, made the
// compiler keep the move in memory and cost the step a fifth.)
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
  std::int32_t* block = block_values.data();
  const std::size_t capacity_steps = block_values.size() / per_step;
  // Steps whose values are not yet taken from the source; steps in the
  // block not yet taken, from `first` on.
  std::uint64_t to_draw = static_cast<std::uint64_t>(steps);
  std::size_t first = 0;
  std::size_t in_block = 0;
  for (; steps > 0; --steps) {
    if (in_block < look_ahead && to_draw > 0) {
      std::memmove(block, block + first, in_block * per_step * sizeof *block);
      first = 0;
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_steps - in_block, to_draw));
      source.fill(block + in_block * per_step, count * per_step);
      in_block += count;
      to_draw -= count;
    }
    step(block + first, in_block);
    first += per_step;
    --in_block;
  }
}

}  // namespace potts
