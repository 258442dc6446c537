// The prefetch schedule of the Potts steps of a burn-in: which data of the
// coming steps are fetched, and how many steps ahead. The nodes of the
// coming steps are known from their values, which are read in blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "inference/step/pair_factors.h"
#include "inference/step/potts_arrays.h"
#include "inference/step/prefetch.h"
#include "inference/step/step_blocks.h"

namespace potts {

// How many steps ahead each stage of a step's data is prefetched: first the
// node's row offsets, then (once they have arrived) its rows, then (once the
// neighbour list has arrived) its neighbours' labels. A step of a large
// model takes about as long as a miss to memory, so one step between stages
// lets each stage's lines arrive; longer distances measured no faster.
constexpr std::size_t kOffsetsAhead = 10;
constexpr std::size_t kRowsAhead = 6;
constexpr std::size_t kLabelsAhead = 3;
// The node table's entry is fetched one step before the offsets need it.
constexpr std::size_t kTableAhead = kOffsetsAhead + 1;
// Neighbours whose labels are prefetched; a hub's long list is read as it comes.
constexpr std::int32_t kMaxPrefetchedNeighbours = 8;
// Below this many nodes a step's data stay in the caches, and prefetching
// costs more than it saves: on 4-neighbour grids it slows the step by 1.2 to
// 2 times up to 49284 nodes, breaks even (2 labels) or gains 1.1 times (8
// labels) at 65536, and gains from there on (BM_StepWithPrefetch against
// BM_StepWithoutPrefetch).
constexpr std::int32_t kPrefetchFromNodes = 65536;

// The first and the last cache line of `count` entries from `first`: the
// whole of a row of up to two lines, which a row of a few entries can
// straddle.
template <class T>
void prefetchSpan(const T* first, std::size_t count) {
  if (count == 0) return;
  prefetch(first);
  const T* last = first + (count - 1);
  if (reinterpret_cast<std::uintptr_t>(last) / 64 != reinterpret_cast<std::uintptr_t>(first) / 64)
    prefetch(last);
}

// `values` holds the values of the coming steps, `available` of them whole;
// `pair_data` is the per-entry array that the steps read.
inline void prefetchComing(const PottsArrays& a, const PairData& pair_data, const std::int32_t* values,
                           std::size_t available) {
  const NodeDraw& node_draw = *a.node_draw;
  const std::size_t per_step = valuesPerStep(a.values_per_node_draw);

  // The table is larger than the nearest cache: its entry for a coming
  // step is fetched before the stages below look it up.
  if (available > kTableAhead) {
    if (const void* entry = node_draw.lookedUp(values[kTableAhead * per_step])) prefetch(entry);
  }

  const std::size_t k = a.values_per_node;
  if (available > kOffsetsAhead) {
    const std::int32_t far = node_draw(values + kOffsetsAhead * per_step);
    prefetchSpan(a.adj_offsets + far, 2);
    if (k == 0) {
      prefetchSpan(a.value_offsets + far, 2);
      if (a.local_offsets != a.value_offsets) prefetchSpan(a.local_offsets + far, 2);
    }
  }

  if (available > kRowsAhead) {
    const std::int32_t middle = node_draw(values + kRowsAhead * per_step);
    const std::size_t adj_start = a.adj_offsets[middle];
    const std::size_t degree = a.adj_offsets[middle + 1] - adj_start;
    prefetchSpan(a.neighbours + adj_start, degree);
    if (pair_data.doubles != nullptr) prefetchSpan(pair_data.doubles + adj_start, degree);
    if (pair_data.classes != nullptr) prefetchSpan(pair_data.classes + adj_start, degree);
    const std::size_t value_start = k != 0 ? middle * k : a.value_offsets[middle];
    const std::size_t local_start = k != 0 ? middle * k : a.local_offsets[middle];
    const std::size_t count = k != 0 ? k : a.value_offsets[middle + 1] - value_start;
    prefetchSpan(a.local + local_start, count);
    prefetchSpan(a.proposals + value_start, count);
    prefetch(a.labels + middle);
  }

  if (available > kLabelsAhead) {
    const std::int32_t near = node_draw(values + kLabelsAhead * per_step);
    const std::size_t adj_start = a.adj_offsets[near];
    const std::int32_t degree = static_cast<std::int32_t>(a.adj_offsets[near + 1] - adj_start);
    const std::int32_t count = std::min(degree, kMaxPrefetchedNeighbours);
    for (std::int32_t p = 0; p < count; ++p) prefetch(a.labels + a.neighbours[adj_start + p]);
  }
}

}  // namespace potts
