#include "inference/parallel/parallel_plan.h"

#include <algorithm>
#include <bitset>
#include <limits>

#include "inference/step/prefetch.h"

namespace potts {

GraphOrder::GraphOrder(const PottsMRF& model) : places_(static_cast<std::size_t>(std::max(model.num_nodes, 0)), -1) {
  const std::int32_t num_nodes = model.num_nodes;
  const AdjacencyList& adj = *model.adj;
  const std::int32_t* neighbours = adj.data();
  const RowOffsets& offsets = *adj.offsets();
  std::int32_t* place = places_.data();
  // The search's queue, which is also the order: place p holds order[p].
  nodes_.resize(static_cast<std::size_t>(num_nodes));
  std::vector<std::int32_t>& order = nodes_;
  constexpr std::int32_t kSeen = -2;  // reached by the first search of a part
  const auto search = [&](std::int32_t from, std::int32_t at, bool placing) {
    // Breadth first from `from`, its nodes queued at order[at ...], each
    // marked with its place when `placing`, else kSeen; returns the end.
    std::int32_t head = at;
    std::int32_t tail = at;
    const auto reach = [&](std::int32_t j) {
      place[j] = placing ? tail : kSeen;
      order[static_cast<std::size_t>(tail++)] = j;
    };
    reach(from);
    // The queue's coming nodes are known ahead: their offsets, lists and
    // neighbours' marks are fetched a few nodes before they are needed
    // (each a miss on a large graph numbered at random).
    const auto entriesOf = [&](std::int32_t i) { return neighbours + offsets[static_cast<std::size_t>(i)]; };
    while (head < tail) {
      if (tail - head > 24) prefetch(offsets.data() + order[static_cast<std::size_t>(head) + 24]);
      if (tail - head > 12) prefetch(entriesOf(order[static_cast<std::size_t>(head) + 12]));
      if (tail - head > 6) {
        const std::int32_t coming = order[static_cast<std::size_t>(head) + 6];
        for (const std::int32_t* j = entriesOf(coming); j != entriesOf(coming + 1); ++j) prefetch(place + *j);
      }
      const std::int32_t i = order[static_cast<std::size_t>(head++)];
      for (std::size_t e = offsets[static_cast<std::size_t>(i)]; e < offsets[static_cast<std::size_t>(i) + 1]; ++e) {
        const std::int32_t j = neighbours[e];
        if (place[j] == -1) reach(j);
      }
    }
    return tail;
  };
  // The first search's nodes, which the second overwrites in the queue.
  std::vector<std::int32_t> part;
  std::int32_t placed = 0;
  for (std::int32_t start = 0; start < num_nodes; ++start) {
    if (place[start] != -1) continue;
    // The node the first search reached last starts the part's order.
    const std::int32_t reached = search(start, placed, false);
    const std::int32_t far = order[static_cast<std::size_t>(reached) - 1];
    part.assign(order.begin() + placed, order.begin() + reached);
    for (const std::int32_t i : part) place[i] = -1;
    // Everything the far node reaches, the start reached too: the second
    // search stays within the part. Lists held at one end only may leave
    // some of the part out of it (the start itself, where nobody lists
    // it); each such node, in the first search's order, starts a search of
    // its own among them. So every node is placed before the next start,
    // and no node is queued more than twice.
    placed = search(far, placed, true);
    for (const std::int32_t i : part)
      if (place[i] == -1) placed = search(i, placed, true);
  }
}

template <class Visit>
void ParallelPlan::forEachEntryAcross(const PottsMRF& model, Visit&& visit) const {
  const AdjacencyList& adj = *model.adj;
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const std::int32_t at = placeOf(i);
    const int own = codes_[static_cast<std::size_t>(at)];
    for (const std::int32_t j : adj[i]) {
      const std::int32_t other = placeOf(j);
      if (codes_[static_cast<std::size_t>(other)] != own) visit(at, other);
    }
  }
}

ParallelPlan::ParallelPlan(const PottsMRF& model, int regions, const NodeDraw* draw, const GraphOrder* order)
    : regions_(std::max(1, std::min(regions, kMostRegions))),
      num_nodes_(std::max(model.num_nodes, 0)),
      node_places_(order != nullptr ? order->places() : nullptr),
      codes_(static_cast<std::size_t>(num_nodes_)),
      border_bits_((static_cast<std::size_t>(num_nodes_) + 63) / 64, 0) {
  const std::int64_t num_nodes = num_nodes_;
  for (int r = 0; r < regions_; ++r)
    std::fill(codes_.begin() + firstPlace(r), codes_.begin() + firstPlace(r + 1), static_cast<std::uint8_t>(r));
  for (int r = 0; r <= regions_; ++r) region_starts_.push_back(firstPlace(r));
  region_starts_.push_back(std::numeric_limits<std::int32_t>::max());
  region_scale_ = num_nodes > 0 ? (static_cast<std::uint64_t>(regions_) << 32) / static_cast<std::uint64_t>(num_nodes) : 0;
  // Both ends of an entry across regions are border nodes, also where the
  // other end does not list this one: its steps must then still be taken
  // in the chain's order against this one's reads of it.
  // The entries across are kept for the one-sided readers while they are
  // few, as they are where the plan will run.
  const std::size_t most_kept = model.adj->numEntries() / 8 + 1024;
  across_kept_ = true;
  forEachEntryAcross(model, [&](std::int32_t at, std::int32_t other) {
    border_bits_[static_cast<std::size_t>(at) >> 6] |= std::uint64_t{1} << (at & 63);
    border_bits_[static_cast<std::size_t>(other) >> 6] |= std::uint64_t{1} << (other & 63);
    if (!across_kept_) return;
    if (across_.size() < most_kept) {
      across_.push_back(static_cast<std::uint64_t>(at) << 32 | static_cast<std::uint32_t>(other));
    } else {
      across_kept_ = false;
      std::vector<std::uint64_t>().swap(across_);
    }
  });
  std::size_t border = 0;
  for (const std::uint64_t bits : border_bits_) border += static_cast<std::size_t>(std::bitset<64>(bits).count());
  border_share_ = num_nodes > 0 ? static_cast<double>(border) / static_cast<double>(num_nodes) : 0.0;
  if (draw != nullptr && num_nodes > 0) markValueRegions(*draw);
}

double ParallelPlan::sampledBorderShare(const PottsMRF& model, int regions, const GraphOrder* order) {
  const std::int64_t num_nodes = std::max(model.num_nodes, 0);
  const std::int64_t count = std::max(1, std::min(regions, kMostRegions));
  if (num_nodes == 0) return 0.0;
  const std::int32_t* places = order != nullptr ? order->places() : nullptr;
  const auto regionOf = [&](std::int64_t i) {
    const std::int64_t place = places != nullptr ? places[i] : i;
    return ((place + 1) * count - 1) / num_nodes;
  };
  constexpr std::int32_t kEvery = 16;
  std::int64_t sampled = 0, border = 0;
  for (std::int32_t i = 0; i < model.num_nodes; i += kEvery) {
    const std::int64_t own = regionOf(i);
    const auto list = (*model.adj)[i];
    ++sampled;
    border += std::any_of(list.begin(), list.end(), [&](std::int32_t j) { return regionOf(j) != own; }) ? 1 : 0;
  }
  return static_cast<double>(border) / static_cast<double>(sampled);
}

void ParallelPlan::prepareToRun(const PottsMRF& model) {
  if (prepared_) return;
  prepared_ = true;
  findBorderNodes();
  findOneSidedReaders(model);
}

void ParallelPlan::findBorderNodes() {
  border_offsets_.assign(static_cast<std::size_t>(regions_) + 1, 0);
  const std::int32_t num_nodes = static_cast<std::int32_t>(num_nodes_);
  for (std::int32_t i = 0; i < num_nodes; ++i)
    if (atBorder(i)) ++border_offsets_[static_cast<std::size_t>(codes_[static_cast<std::size_t>(i)]) + 1];
  for (int r = 0; r < regions_; ++r) border_offsets_[r + 1] += border_offsets_[r];
  border_nodes_.resize(static_cast<std::size_t>(border_offsets_[regions_]));
  {
    std::vector<std::int32_t> next(border_offsets_.begin(), border_offsets_.end() - 1);
    for (std::int32_t i = 0; i < num_nodes; ++i)
      if (atBorder(i)) border_nodes_[static_cast<std::size_t>(next[codes_[static_cast<std::size_t>(i)]]++)] = i;
  }
  // Each region's inner span: the longest run of its nodes between two of
  // its border nodes (or its ends), which the lists hold in order.
  inner_.assign(static_cast<std::size_t>(regions_), {});
  for (int r = 0; r < regions_; ++r) {
    std::int32_t from = firstPlace(r);
    InnerSpan& longest = inner_[static_cast<std::size_t>(r)];
    const auto gapTo = [&](std::int32_t at) {
      if (at - from > longest.end - longest.first) longest = {from, at};
      from = at + 1;
    };
    for (const std::int32_t* i = borderNodesBegin(r); i != borderNodesEnd(r); ++i) gapTo(*i);
    gapTo(firstPlace(r + 1));
  }
}

void ParallelPlan::findOneSidedReaders(const PottsMRF& model) {
  // The entries across regions, as (from << 32 | to), sorted: an entry
  // whose reverse is missing makes `from` a reader that `to` does not list.
  std::vector<std::uint64_t> across;
  across.swap(across_);
  if (!across_kept_)
    forEachEntryAcross(model, [&](std::int32_t at, std::int32_t other) {
      across.push_back(static_cast<std::uint64_t>(at) << 32 | static_cast<std::uint32_t>(other));
    });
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
  const NodeDraw::Lookup lookup = draw.lookup();
  if (node_places_ != nullptr) {
    // Marked by the nodes' places; on a small model, a table of them.
    if (draw.valuesPerDraw() == 1) {
      value_places_.resize(static_cast<std::size_t>(kGeneratorValueCount));
      for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
        const std::int32_t values[2] = {value, 0};
        value_places_[static_cast<std::size_t>(value)] = node_places_[lookup(values)];
      }
    }
    return;
  }
  value_regions_.assign(static_cast<std::size_t>(kGeneratorValueCount), 0);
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
