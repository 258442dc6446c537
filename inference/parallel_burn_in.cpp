#include "inference/parallel_burn_in.h"

#include <algorithm>

namespace potts {

ParallelPlan::ParallelPlan(const PottsMRF& model, int regions, const NodeDraw* draw)
    : regions_(std::max(1, std::min(regions, kMostRegions))),
      num_nodes_(std::max(model.num_nodes, 0)),
      codes_(static_cast<std::size_t>(num_nodes_)),
      border_bits_((static_cast<std::size_t>(num_nodes_) + 63) / 64, 0) {
  const std::int64_t num_nodes = num_nodes_;
  for (int r = 0; r < regions_; ++r)
    std::fill(codes_.begin() + firstNode(r), codes_.begin() + firstNode(r + 1), static_cast<std::uint8_t>(r));
  std::size_t border = 0;
  const AdjacencyList& adj = *model.adj;
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const int own = codes_[static_cast<std::size_t>(i)];
    bool at_border = false;
    for (const std::int32_t j : adj[i]) at_border = at_border || codes_[static_cast<std::size_t>(j)] != own;
    if (at_border) {
      border_bits_[static_cast<std::size_t>(i) >> 6] |= std::uint64_t{1} << (i & 63);
      ++border;
    }
  }
  border_share_ = num_nodes > 0 ? static_cast<double>(border) / static_cast<double>(num_nodes) : 0.0;
  // Each region's inner span: from its first node after the border nodes
  // at its start to its last before those at its end, where no border
  // node lies between; else none.
  inner_.resize(static_cast<std::size_t>(regions_));
  for (int r = 0; r < regions_; ++r) {
    std::int32_t first = firstNode(r);
    std::int32_t end = firstNode(r + 1);
    while (first < end && atBorder(first)) ++first;
    while (end > first && atBorder(end - 1)) --end;
    bool clean = true;
    for (std::int32_t i = first; i < end && clean; ++i) clean = !atBorder(i);
    if (clean) inner_[static_cast<std::size_t>(r)] = {first, end};
  }
  if (draw != nullptr && num_nodes > 0) markValueRegions(*draw);
}

void ParallelPlan::markValueRegions(const NodeDraw& draw) {
  value_regions_.assign(static_cast<std::size_t>(kGeneratorValueCount), 0);
  const NodeDraw::Lookup lookup = draw.lookup();
  const auto regionOf = [&](std::int32_t node) { return codes_[static_cast<std::size_t>(node)]; };
  for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
    // The nodes a first value can lead to: itself alone, or, where a
    // second value follows, those of the second's least and greatest,
    // whose regions bound those between (the draw grows with the second).
    int first;
    int last;
    if (draw.valuesPerDraw() == 1) {
      const std::int32_t values[2] = {value, 0};
      first = last = regionOf(lookup(values));
    } else {
      first = regionOf(NodeDraw::fromTwoValues(value, 0, lookup.num_nodes));
      last = regionOf(NodeDraw::fromTwoValues(value, kGeneratorMax, lookup.num_nodes));
    }
    value_regions_[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(first == last ? first : kMixed);
  }
}

void ParallelBuffers::prepare(int count, std::int32_t nodes, std::size_t per_step) {
  if (threads != count || values_per_step != per_step) {
    threads = count;
    values_per_step = per_step;
    regions.assign(static_cast<std::size_t>(count), {});
    next_border = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    horizon = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    marked = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    found = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
    const std::size_t window_steps = static_cast<std::size_t>(kWindowStepsPerThread) * static_cast<std::size_t>(count);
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
  if (num_nodes != nodes) {
    num_nodes = nodes;
    // Zero: no time before any burn-in's. Kept from count to count: a
    // time of a node's next step holds whichever thread took it.
    next_step = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(nodes));
  }
}

}  // namespace potts
