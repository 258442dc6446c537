#include "inference/parallel_plan.h"

#include <algorithm>
#include <bitset>

namespace potts {

ParallelPlan::ParallelPlan(const PottsMRF& model, int regions, const NodeDraw* draw)
    : regions_(std::max(1, std::min(regions, kMostRegions))),
      num_nodes_(std::max(model.num_nodes, 0)),
      codes_(static_cast<std::size_t>(num_nodes_)),
      border_bits_((static_cast<std::size_t>(num_nodes_) + 63) / 64, 0) {
  const std::int64_t num_nodes = num_nodes_;
  for (int r = 0; r < regions_; ++r)
    std::fill(codes_.begin() + firstNode(r), codes_.begin() + firstNode(r + 1), static_cast<std::uint8_t>(r));
  // Both ends of an entry across regions are border nodes, also where the
  // other end does not list this one: its steps must then still be taken
  // in the chain's order against this one's reads of it.
  const AdjacencyList& adj = *model.adj;
  const auto markBorder = [&](std::int32_t i) {
    border_bits_[static_cast<std::size_t>(i) >> 6] |= std::uint64_t{1} << (i & 63);
  };
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const int own = codes_[static_cast<std::size_t>(i)];
    for (const std::int32_t j : adj[i]) {
      if (codes_[static_cast<std::size_t>(j)] == own) continue;
      markBorder(i);
      markBorder(j);
    }
  }
  std::size_t border = 0;
  for (const std::uint64_t bits : border_bits_) border += static_cast<std::size_t>(std::bitset<64>(bits).count());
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

void ParallelPlan::findOneSidedReaders(const PottsMRF& model) {
  if (readers_found_) return;
  readers_found_ = true;
  // The entries across regions, as (from << 32 | to), sorted: an entry
  // whose reverse is missing makes `from` a reader that `to` does not list.
  const AdjacencyList& adj = *model.adj;
  std::vector<std::uint64_t> across;
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const int own = codes_[static_cast<std::size_t>(i)];
    for (const std::int32_t j : adj[i])
      if (codes_[static_cast<std::size_t>(j)] != own)
        across.push_back(static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j));
  }
  std::sort(across.begin(), across.end());
  std::vector<std::uint64_t> unlisted;  // (to << 32 | from)
  for (const std::uint64_t entry : across) {
    const std::uint64_t reverse = entry << 32 | entry >> 32;
    if (!std::binary_search(across.begin(), across.end(), reverse)) unlisted.push_back(reverse);
  }
  if (unlisted.empty()) return;
  std::sort(unlisted.begin(), unlisted.end());
  unlisted.erase(std::unique(unlisted.begin(), unlisted.end()), unlisted.end());
  reader_offsets_.assign(static_cast<std::size_t>(num_nodes_) + 1, 0);
  for (const std::uint64_t pair : unlisted) ++reader_offsets_[static_cast<std::size_t>(pair >> 32) + 1];
  for (std::size_t i = 1; i < reader_offsets_.size(); ++i) reader_offsets_[i] += reader_offsets_[i - 1];
  readers_.reserve(unlisted.size());
  for (const std::uint64_t pair : unlisted) readers_.push_back(static_cast<std::int32_t>(pair & 0xFFFFFFFFu));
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

}  // namespace potts
