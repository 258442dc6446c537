#include "inference/parallel/parallel_buffers.h"

#include <algorithm>

namespace potts {

void ParallelBuffers::prepare(const ParallelPlan& plan, std::size_t per_step) {
  const int count = plan.regions();
  const std::int32_t nodes = plan.firstPlace(count);
  if (threads != count || values_per_step != per_step) {
    threads = count;
    values_per_step = per_step;
    regions.assign(static_cast<std::size_t>(count), {});
    next_border = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    horizon = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    found = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    const std::size_t window_steps = static_cast<std::size_t>(kWindowStepsPerThread) * static_cast<std::size_t>(count);
    chunks_per_window = static_cast<std::int64_t>((window_steps + kMarkChunkSteps - 1) / kMarkChunkSteps);
    for (auto& window : step_regions) window.assign(window_steps, 0);
    // The jumps from the state before the window to that before each
    // block of 64 places, and from there to each place's first value.
    const LcgStride one_step = lcgJump(per_step);
    const LcgStride block_step = lcgJump(per_step * kPlacesPerBlock);
    block_jumps.resize(window_steps / kPlacesPerBlock + 1);
    LcgStride jump = lcgJump(0);
    for (auto& block : block_jumps) {
      block = jump;
      jump = {jump.multiplier * block_step.multiplier, jump.increment * block_step.multiplier + block_step.increment};
    }
    jump = lcgJump(1);
    for (auto& offset : offset_jumps) {
      offset = jump;
      jump = {jump.multiplier * one_step.multiplier, jump.increment * one_step.multiplier + one_step.increment};
    }
  }
  if (plan.marksNodes())
    for (auto& window : step_nodes)
      window.resize(static_cast<std::size_t>(kWindowStepsPerThread) * static_cast<std::size_t>(count));
  const std::size_t room = roomForWindowSteps(static_cast<std::size_t>(kWindowStepsPerThread));
  for (int r = 0; r < count; ++r) {
    RegionBuffers& own = regions[static_cast<std::size_t>(r)].item;
    const std::size_t region_size = static_cast<std::size_t>(plan.firstPlace(r + 1) - plan.firstPlace(r));
    own.last_time.resize(region_size, 0);
    own.last_slot.resize(region_size, 0);
    own.border_times.reserve(room + 1);
    for (RegionWindow& window : own.windows) {
      if (window.steps.size() >= room) continue;
      window.steps.resize(room);
      window.places.resize(room);
      window.next_on_node.resize(room);
    }
  }
  if (num_nodes != nodes) {
    num_nodes = nodes;
    // Zero: no time before any burn-in's. Kept from count to count: a
    // time of a node's next step holds whichever thread took it.
    next_step = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(nodes));
  }
}

}  // namespace potts
