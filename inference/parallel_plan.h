// The regions of a parallel burn-in (parallel_burn_in.h): which nodes each
// thread steps, which of them have a neighbour in another region, and which
// first generator values lead to a region's nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "inference/node_draw.h"
#include "model/PottsMRF.h"

namespace potts {

// The regions of a model for a number of threads: consecutive node ranges
// of equal size, and for each node its region and whether it has a
// neighbour in another. Given the sampler's node draw, also the first
// values whose steps may pick a node of each region.
class ParallelPlan {
 public:
  ParallelPlan(const PottsMRF& model, int regions, const NodeDraw* draw = nullptr);

  static constexpr int kMostRegions = 64;
  // A first value whose steps may pick nodes of two regions.
  static constexpr std::uint8_t kMixed = 0xFF;

  int regions() const { return regions_; }
  // Each node's region.
  const std::uint8_t* codes() const { return codes_.data(); }
  // The share of nodes at a border: about the share of steps that may wait.
  double borderShare() const { return border_share_; }
  // Region r's nodes are firstNode(r) .. firstNode(r + 1) - 1.
  std::int32_t firstNode(int r) const { return static_cast<std::int32_t>(num_nodes_ * r / regions_); }
  // Whether a node has a neighbour in another region (a bit a node).
  bool atBorder(std::int32_t node) const {
    return (border_bits_[static_cast<std::uint32_t>(node) >> 6] >> (node & 63) & 1u) != 0;
  }
  // Region r's nodes from innerFirst(r) to innerEnd(r) - 1 have no
  // neighbour in another region (an empty span where that would not hold
  // of the nodes between its end's border nodes): on grids and volumes
  // numbered row by row, a region's border nodes lie at its two ends, and
  // most steps are told apart from them without reading the bits.
  std::int32_t innerFirst(int r) const { return inner_[static_cast<std::size_t>(r)].first; }
  std::int32_t innerEnd(int r) const { return inner_[static_cast<std::size_t>(r)].end; }
  // The nodes in other regions whose lists hold `node` while its own list
  // does not hold them: their steps read its label, so its steps wait for
  // their earlier ones as for those of its listed neighbours. None where
  // every entry across a border is listed at both ends, as a graph's
  // edges are; found by findOneSidedReaders, before the plan's first run.
  bool hasOneSidedReaders() const { return !readers_.empty(); }
  const std::int32_t* oneSidedReadersBegin(std::int32_t node) const {
    return readers_.data() + reader_offsets_[static_cast<std::size_t>(node)];
  }
  const std::int32_t* oneSidedReadersEnd(std::int32_t node) const {
    return readers_.data() + reader_offsets_[static_cast<std::size_t>(node) + 1];
  }
  // A pass over the entries across regions and a sort of them: made only
  // for a plan that runs (a count's border share is known without it).
  void findOneSidedReaders(const PottsMRF& model);
  // For each generator value, the region of every node that a step whose
  // first value it is may pick, or kMixed; null without the node draw.
  const std::uint8_t* valueRegions() const { return value_regions_.empty() ? nullptr : value_regions_.data(); }

 private:
  void markValueRegions(const NodeDraw& draw);

  int regions_;
  std::int64_t num_nodes_;
  std::vector<std::uint8_t> codes_;
  std::vector<std::uint64_t> border_bits_;
  struct InnerSpan {
    std::int32_t first = 0;
    std::int32_t end = 0;  // first == end: none
  };
  std::vector<InnerSpan> inner_;
  std::vector<std::uint8_t> value_regions_;
  double border_share_ = 0.0;
  bool readers_found_ = false;
  std::vector<std::int32_t> reader_offsets_;  // num_nodes + 1, where there are readers
  std::vector<std::int32_t> readers_;
};

}  // namespace potts
