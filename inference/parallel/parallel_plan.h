// The regions of a parallel burn-in (parallel_burn_in.h): which nodes each
// thread steps, which of them have a neighbour in another region, and how
// a step's first generator values tell whose it is.
//
// A region is a run of consecutive places, one run a thread, of equal
// size: a step picks a node uniformly, so a region's size is its thread's
// work. The places are the node numbers themselves where the numbering
// follows the graph's geometry (a grid numbered row by row), or the nodes'
// places in a GraphOrder, found from the graph for a numbering that does
// not (a mesh or a point cloud numbered as its points came).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "inference/step/node_draw.h"
#include "model/PottsMRF.h"

namespace potts {

// The nodes of a graph in an order that follows it: each connected part in
// turn, breadth first from a node that a first search from the part's
// lowest-numbered node reached last (an end of a long path through it, as
// in the Cuthill-McKee order). The nodes of a run of consecutive places lie
// near one another, and the run's border is about one front of the search,
// for every split of the order into runs: the plans of every thread count
// are cut from one order. The searches follow the lists as they stand;
// where an entry is held at one end only, whatever the second search of a
// part misses is searched from in turn, so every node gets a place, in time
// linear in the graph's size.
class GraphOrder {
 public:
  explicit GraphOrder(const PottsMRF& model);

  // Each node's place in the order, and the node at each place.
  const std::int32_t* places() const { return places_.data(); }
  const std::int32_t* nodes() const { return nodes_.data(); }

 private:
  std::vector<std::int32_t> places_;
  std::vector<std::int32_t> nodes_;
};

// The regions of a model for a number of threads, and for each node its
// region and whether it has a neighbour in another. Given the sampler's
// node draw, also how a step's first values tell its region.
//
// With a GraphOrder, the plan names each node by its place in the order,
// as the sampler's records and cells do once they are moved into it
// (NodeRecords::renumber): every node below is a place. Without one, the
// places are the node numbers.
class ParallelPlan {
 public:
  // Regions of consecutive node numbers, or with `order` of consecutive
  // places in it (the order must outlive the plan).
  ParallelPlan(const PottsMRF& model, int regions, const NodeDraw* draw = nullptr,
               const GraphOrder* order = nullptr);

  static constexpr int kMostRegions = 64;
  // About the border share of `regions` regions of consecutive node
  // numbers, or with `order` of places in it, from every 16th node's own
  // list: a few per cent of a plan's pass.
  static double sampledBorderShare(const PottsMRF& model, int regions, const GraphOrder* order = nullptr);
  // A first value whose steps may pick nodes of two regions.
  static constexpr std::uint8_t kMixed = 0xFF;

  int regions() const { return regions_; }
  // Each node's region.
  const std::uint8_t* codes() const { return codes_.data(); }
  // The share of nodes at a border: about the share of steps that may wait.
  double borderShare() const { return border_share_; }
  // Region r holds nodes firstPlace(r) .. firstPlace(r + 1) - 1.
  std::int32_t firstPlace(int r) const { return static_cast<std::int32_t>(num_nodes_ * r / regions_); }
  // The region that holds `place`, in a few instructions.
  int regionOfPlace(std::int32_t place) const {
    // The estimate lies below by at most one more than regions / nodes:
    // once or twice round the loop where regions hold nodes at all (the
    // starts end on a sentinel).
    std::uint32_t r = static_cast<std::uint32_t>((static_cast<std::uint64_t>(place) * region_scale_) >> 32);
    while (place >= region_starts_[r + 1]) ++r;
    return static_cast<int>(r);
  }
  // Whether a node has a neighbour in another region (a bit a node).
  bool atBorder(std::int32_t node) const {
    return (border_bits_[static_cast<std::uint32_t>(node) >> 6] >> (node & 63) & 1u) != 0;
  }

  // What only a plan that runs needs (a count's border share is known
  // without it): the border nodes and inner spans of the regions, and the
  // one-sided readers, which take a sort of the entries across borders.
  // Made once, before the plan's first run.
  void prepareToRun(const PottsMRF& model);

  // Region r's border nodes.
  const std::int32_t* borderNodesBegin(int r) const { return border_nodes_.data() + border_offsets_[r]; }
  const std::int32_t* borderNodesEnd(int r) const { return border_nodes_.data() + border_offsets_[r + 1]; }
  // Region r's nodes from innerFirst(r) to innerEnd(r) - 1 have no
  // neighbour in another region: the longest such run of them. On grids
  // numbered row by row, and in a GraphOrder, a region's border nodes lie
  // at its two ends, and most steps are told apart from them without
  // reading the bits.
  std::int32_t innerFirst(int r) const { return inner_[static_cast<std::size_t>(r)].first; }
  std::int32_t innerEnd(int r) const { return inner_[static_cast<std::size_t>(r)].end; }
  // The nodes in other regions whose lists hold `node` while its own list
  // does not hold them: their steps read its label, so its steps wait for
  // their earlier ones as for those of its listed neighbours. None where
  // every entry across a border is listed at both ends, as a graph's
  // edges are.
  bool hasOneSidedReaders() const { return !readers_.empty(); }
  const std::int32_t* oneSidedReadersBegin(std::int32_t node) const {
    return readers_.data() + reader_offsets_[static_cast<std::size_t>(node)];
  }
  const std::int32_t* oneSidedReadersEnd(std::int32_t node) const {
    return readers_.data() + reader_offsets_[static_cast<std::size_t>(node) + 1];
  }

  // For each generator value, the region of every node that a step whose
  // first value it is may pick, or kMixed; null without the node draw, or
  // where the steps are marked by their nodes (marksNodes).
  const std::uint8_t* valueRegions() const { return value_regions_.empty() ? nullptr : value_regions_.data(); }
  // Whether the marking of steps finds each step's node, by number from
  // its values and then its place, and keeps it: in a GraphOrder one first
  // value leads to nodes of every region.
  bool marksNodes() const { return node_places_ != nullptr; }
  // Each node number's place in the order, or null.
  const std::int32_t* nodePlaces() const { return node_places_; }
  // With marksNodes on a model of at most NodeDraw::kSingleValueLimit
  // nodes: the place of the node of each first value; else null.
  const std::int32_t* valuePlaces() const { return value_places_.empty() ? nullptr : value_places_.data(); }

 private:
  void markValueRegions(const NodeDraw& draw);
  void findBorderNodes();
  void findOneSidedReaders(const PottsMRF& model);
  // visit(at, other) for each adjacency entry whose ends lie in two regions
  // (by place: the entry's node, its neighbour).
  template <class Visit>
  void forEachEntryAcross(const PottsMRF& model, Visit&& visit) const;
  std::int32_t placeOf(std::int32_t node) const { return node_places_ != nullptr ? node_places_[node] : node; }

  int regions_;
  std::int64_t num_nodes_;
  const std::int32_t* node_places_ = nullptr;
  std::uint64_t region_scale_ = 0;           // floor(regions * 2^32 / num_nodes)
  std::vector<std::int32_t> region_starts_;  // firstPlace(0 .. regions), then a sentinel
  std::vector<std::uint8_t> codes_;
  std::vector<std::uint64_t> border_bits_;
  struct InnerSpan {
    std::int32_t first = 0;
    std::int32_t end = 0;  // first == end: none
  };
  std::vector<InnerSpan> inner_;
  std::vector<std::int32_t> border_offsets_;  // regions + 1
  std::vector<std::int32_t> border_nodes_;
  std::vector<std::uint8_t> value_regions_;
  std::vector<std::int32_t> value_places_;
  double border_share_ = 0.0;
  bool prepared_ = false;
  // The entries across regions found with the border (at << 32 | other),
  // where they were few enough to keep, until prepareToRun.
  std::vector<std::uint64_t> across_;
  bool across_kept_ = false;
  std::vector<std::int32_t> reader_offsets_;  // num_nodes + 1, where there are readers
  std::vector<std::int32_t> readers_;
};

}  // namespace potts
