#include "inference/parallel_burn_in.h"

#include <algorithm>

namespace potts {

ParallelPlan::ParallelPlan(const PottsMRF& model, int regions)
    : regions_(std::max(1, std::min(regions, kMostRegions))),
      codes_(static_cast<std::size_t>(std::max(model.num_nodes, 0))),
      neighbours_(static_cast<std::size_t>(regions_)) {
  const std::int64_t num_nodes = model.num_nodes;
  for (int r = 0; r < regions_; ++r) {
    const std::int64_t begin = num_nodes * r / regions_;
    const std::int64_t end = num_nodes * (r + 1) / regions_;
    std::fill(codes_.begin() + begin, codes_.begin() + end, static_cast<std::uint8_t>(r));
  }
  // Region pairs that share an edge, as a matrix, then as lists.
  std::vector<char> adjacent(static_cast<std::size_t>(regions_) * regions_, 0);
  std::size_t border = 0;
  const AdjacencyList& adj = *model.adj;
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const int own = codes_[static_cast<std::size_t>(i)];
    bool at_border = false;
    for (const std::int32_t j : adj[i]) {
      const int other = codes_[static_cast<std::size_t>(j)] & ~kBorder;
      if (other == own) continue;
      at_border = true;
      adjacent[static_cast<std::size_t>(own) * regions_ + other] = 1;
      adjacent[static_cast<std::size_t>(other) * regions_ + own] = 1;
    }
    if (at_border) {
      codes_[static_cast<std::size_t>(i)] |= kBorder;
      ++border;
    }
  }
  for (int r = 0; r < regions_; ++r)
    for (int q = 0; q < regions_; ++q)
      if (adjacent[static_cast<std::size_t>(r) * regions_ + q]) neighbours_[static_cast<std::size_t>(r)].push_back(q);
  border_share_ = num_nodes > 0 ? static_cast<double>(border) / static_cast<double>(num_nodes) : 0.0;
}

void ParallelBuffers::prepare(int count, std::size_t per_step) {
  if (threads == count && values_per_step == per_step) return;
  threads = count;
  values_per_step = per_step;
  const std::size_t lists_per_window = static_cast<std::size_t>(count) * count;
  // Room for a little more than a list's expected share, so that few grow.
  const std::size_t expected = static_cast<std::size_t>(kWindowStepsPerThread) / static_cast<std::size_t>(count);
  for (auto& window : lists) {
    window.assign(lists_per_window, {});
    for (auto& list : window) list.item.reserve(expected + expected / 4 + 64);
  }
  for (auto& window : places) window.assign(lists_per_window, {});
  values.assign(static_cast<std::size_t>(count), {});
  for (auto& own : values) own.item.resize(static_cast<std::size_t>(kWindowStepsPerThread + 1) * per_step);
  border_times.assign(static_cast<std::size_t>(count), {});
  next_border = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
  sorted = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
  done = std::make_unique<PaddedCounter[]>(static_cast<std::size_t>(count));
}

}  // namespace potts
