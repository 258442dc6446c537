/*
 * Runs a given number of sampler steps on random values drawn in blocks rather than one at a time.
 * Unused values move to the front of the caller's buffer before each refill, so a step finds its
 * values, and those of the steps after it, in one contiguous run.
 */
#include "inference/potts_kernel.h"

#include <algorithm>
#include <cstring>

#include "inference/prefetch_schedule.h"

namespace potts {

const ProposalShares kProposalShares;

// The buffer's size is the block size and must be at least one step's values.
template <class Factors>
void runBlocks(const PottsArrays& arrays, const Factors& factors, std::int64_t steps, RandomSource& source,
               std::vector<std::int32_t>& block_values, bool prefetching) {
  const std::size_t per_step = valuesPerStep(arrays.values_per_node_draw);
  const std::size_t look_ahead = (kTableAhead + 1) * per_step;
  std::int32_t* block = block_values.data();
  const std::size_t capacity = block_values.size();
  // Values not yet taken from the source, and those in the block not yet used.
  std::uint64_t to_draw = static_cast<std::uint64_t>(steps) * per_step;
  std::size_t first = 0;
  std::size_t last = 0;
  const PairData pair_data = factors.perEntry();

  for (; steps > 0; --steps) {
    // Refills before the block is empty, so that the coming steps' values can be seen early; near
    // the end the window just shrinks.
    if (last - first < look_ahead && to_draw > 0) {
      std::memmove(block, block + first, (last - first) * sizeof *block);
      last -= first;
      first = 0;
      // Capped by to_draw, so the source advances by exactly steps * per_step values: 10 steps of
      // 3 take 30, whatever the capacity.
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - last, to_draw));
      source.fill(block + last, count);
      last += count;
      to_draw -= count;
    }
    if (prefetching) prefetchComing(arrays, pair_data, block + first, (last - first) / per_step);
    pottsMove(arrays, factors, block + first);
    first += per_step;
  }
}

// The template's body is visible only here, so a further factor type needs its own instantiation
// to link.
template void runBlocks(const PottsArrays&, const DirectFactors&, std::int64_t, RandomSource&,
                        std::vector<std::int32_t>&, bool);
template void runBlocks(const PottsArrays&, const UniformFactor&, std::int64_t, RandomSource&,
                        std::vector<std::int32_t>&, bool);
template void runBlocks(const PottsArrays&, const ClassFactors&, std::int64_t, RandomSource&,
                        std::vector<std::int32_t>&, bool);
template void runBlocks(const PottsArrays&, const EntryFactors&, std::int64_t, RandomSource&,
                        std::vector<std::int32_t>&, bool);

}  // namespace potts
