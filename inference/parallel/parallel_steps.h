// How each thread of a parallel burn-in (parallel_burn_in.h) finds its own
// steps of a window: the threads mark the region of every step, a slice
// each, and each then picks out its own and works out their nodes and values.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/random_source.h"
#include "inference/step/node_draw.h"
#include "inference/parallel/parallel_buffers.h"
#include "inference/parallel/parallel_plan.h"
#include "inference/step/prefetch.h"
#include "inference/step/record_kernel.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace potts {
namespace parallel_detail {

// Steps `begin` to `end` - 1 of window `window`: the region of each step,
// from its first value (ParallelPlan::valueRegions), or from its node's
// place with the place itself (marksNodes), from eight streams of the
// recurrence as in fillLcgValues.
inline void markSteps(const ParallelPlan& plan, ParallelBuffers& buffers, std::uint32_t first_state,
                      std::int64_t window_steps, std::int64_t window, std::int64_t begin, std::int64_t end) {
  constexpr std::int64_t kStreams = 8;
  const int threads = plan.regions();
  const std::int64_t window_first = window * window_steps;
  if (end <= begin) return;
  const std::uint64_t per_step = buffers.values_per_step;
  const LcgStride stride = lcgJump(kStreams * per_step);
  const LcgStride one_step = lcgJump(per_step);
  std::uint32_t streams[kStreams];
  streams[0] = jumpLcgState(first_state, static_cast<std::uint64_t>(window_first + begin) * per_step + 1);
  for (std::int64_t s = 1; s < kStreams; ++s)
    streams[s] = streams[s - 1] * one_step.multiplier + one_step.increment;
  std::uint8_t* out = buffers.step_regions[window % 3].data();
  // markOne(place, state) for each place of the slice.
  const auto markAll = [&](auto markOne) {
    std::int64_t place = begin;
    for (; end - place >= kStreams; place += kStreams) {
      for (std::int64_t s = 0; s < kStreams; ++s) markOne(place + s, streams[s]);
      for (std::int64_t s = 0; s < kStreams; ++s) streams[s] = streams[s] * stride.multiplier + stride.increment;
    }
    for (std::int64_t s = 0; place < end; ++s, ++place) markOne(place, streams[s]);
  };
  if (plan.marksNodes()) {
    // The step's node (by number from its values, then its place) and
    // the region of that place, both kept: the finding reads the place.
    // The places are looked up a stretch after the numbers are found, so
    // that the loads of a stretch, which miss the caches on a large
    // model, are under way together.
    std::int32_t* nodes = buffers.step_nodes[window % 3].data();
    const std::int32_t* places = plan.nodePlaces();
    const std::int32_t* value_places = plan.valuePlaces();
    const LcgStride second = lcgJump(1);
    const std::int32_t num_nodes = plan.firstPlace(threads);
    if (value_places != nullptr) {
      // A small table of the places, which stays in the caches.
      markAll([&](std::int64_t at, std::uint32_t state) {
        nodes[at] = value_places[state >> 16 & 0x7FFFu];
        out[at] = static_cast<std::uint8_t>(plan.regionOfPlace(nodes[at]));
      });
      return;
    }
    constexpr std::int64_t kStretch = 256;
    std::int64_t looked_up = begin;
    const auto lookUpTo = [&](std::int64_t to) {
      for (; looked_up < to; ++looked_up) {
        const std::int32_t node = places[nodes[looked_up]];
        nodes[looked_up] = node;
        out[looked_up] = static_cast<std::uint8_t>(plan.regionOfPlace(node));
      }
    };
    markAll([&](std::int64_t at, std::uint32_t state) {
      const std::uint32_t next = state * second.multiplier + second.increment;
      const std::int32_t node = NodeDraw::fromTwoValues(static_cast<std::int32_t>(state >> 16 & 0x7FFFu),
                                                        static_cast<std::int32_t>(next >> 16 & 0x7FFFu), num_nodes);
      nodes[at] = node;
      prefetch(places + node);
      if (at - looked_up >= kStretch) lookUpTo(at - kStretch / 2);
    });
    lookUpTo(end);
  } else {
    const std::uint8_t* value_regions = plan.valueRegions();
    markAll([&](std::int64_t at, std::uint32_t state) { out[at] = value_regions[state >> 16 & 0x7FFFu]; });
  }
}

// The bits 8k + 7 of `word` gathered into bits k (for eight bytes).
inline std::uint32_t highBits(std::uint64_t word) {
  return static_cast<std::uint32_t>(((word & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

// For eight region bytes, bit 8k + 7 set where byte k is `own` or kMixed.
inline std::uint64_t ownOrMixed(std::uint64_t bytes, std::uint64_t own) {
  const auto zeroBytes = [](std::uint64_t x) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  };
  return zeroBytes(bytes ^ own) | zeroBytes(~bytes);
}

inline int lowestBit(std::uint64_t bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanForward64(&index, bits);
  return static_cast<int>(index);
#else
  return __builtin_ctzll(bits);
#endif
}

// Region r's steps of window `window`, with the places of the border steps,
// or with kEveryPlace of every step: the places whose byte (markSteps)
// names the region or kMixed, sixty-four at a time, and for those the
// step's values from the jump table, its node, and whether it is the
// region's after all.
template <bool kEveryPlace>
void findRegionSteps(const RecordArrays& arrays, const ParallelPlan& plan, ParallelBuffers& buffers,
                     RegionBuffers& own, RegionWindow& out, std::uint32_t first_state, std::uint64_t base,
                     std::int64_t steps, std::int64_t window_steps, std::int64_t window, int r) {
  const std::int64_t window_first = window * window_steps;
  const std::int64_t count = std::min(window_steps, steps - window_first);
  const std::size_t per_step = valuesPerStep(arrays.values_per_node_draw);
  const std::uint32_t window_state = jumpLcgState(first_state, static_cast<std::uint64_t>(window_first) * per_step);
  const LcgStride* block_jumps = buffers.block_jumps.data();
  const LcgStride* offset_jumps = buffers.offset_jumps;
  std::uint32_t block_state = window_state;
  const std::uint8_t* regions = buffers.step_regions[window % 3].data();
  std::atomic<std::uint64_t>* next_step = buffers.next_step.get();

  // The step's other values from its first, by jumps, so that they wait
  // on one multiply-add each and not on each other.
  LcgStride later[3];
  for (std::size_t v = 1; v < per_step; ++v) later[v - 1] = lcgJump(v);
  const std::int32_t region_first = plan.firstPlace(r);
  const std::uint32_t region_size = static_cast<std::uint32_t>(plan.firstPlace(r + 1) - region_first);
  const std::int32_t inner_first = plan.innerFirst(r);
  const std::uint32_t inner_size = static_cast<std::uint32_t>(plan.innerEnd(r) - inner_first);
  // The marking's node (place) of each step, where it found them.
  const std::int32_t* marked_nodes = plan.marksNodes() ? buffers.step_nodes[window % 3].data() : nullptr;
  // Room for a little more than the region's share of the window, made
  // larger where a block might not fit: a block's steps are written
  // before they are counted.
  const auto makeRoom = [&](std::size_t least) {
    const std::size_t room = std::max(least, out.steps.size() + out.steps.size() / 2);
    out.steps.resize(room);
    out.places.resize(room);
    out.next_on_node.resize(room);
  };
  const std::size_t share = static_cast<std::size_t>(count / plan.regions());
  if (out.steps.size() < roomForWindowSteps(share)) makeRoom(roomForWindowSteps(share));
  // A border step found earlier on the same node learns this one's time
  // while it is still to come: where it lies in this window or the one
  // before (a step without it tells its node's readers that nothing of its
  // region's comes before the end of the steps found so far).
  const std::uint64_t link_from = base + static_cast<std::uint64_t>(std::max<std::int64_t>(window - 1, 0) * window_steps);
  const std::uint32_t parity = static_cast<std::uint32_t>(window & 1) << 31;
  std::uint32_t border_count = 0;
  WindowStep* kept = out.steps.data();
  std::uint32_t* places = out.places.data();
  std::size_t count_kept = 0;
  std::size_t count_places = 0;
  const std::uint64_t window_end = static_cast<std::uint64_t>(window_first + count);
  out.first_border = window_end;
  const std::uint64_t own_bytes = 0x0101010101010101u * static_cast<std::uint64_t>(r);
  std::int32_t values[4];  // valuesPerStep: at most two for the node, the value, the acceptance

  // kTwoValues: the node from two values (a model of more than 32767
  // nodes), in a few instructions without the draw's tables; kMarkedNodes:
  // the node (its place) as the marking found it.
  const auto take = [&](std::uint32_t at, auto two_values, auto marked) {
    constexpr bool kTwoValues = decltype(two_values)::value;
    constexpr bool kMarkedNodes = decltype(marked)::value;
    const LcgStride jump = offset_jumps[at % ParallelBuffers::kPlacesPerBlock];
    const std::uint32_t state = block_state * jump.multiplier + jump.increment;
    const auto valueAt = [&](std::size_t v) {
      return static_cast<std::int32_t>((state * later[v - 1].multiplier + later[v - 1].increment) >> 16 & 0x7FFFu);
    };
    constexpr std::size_t kValueAt = kTwoValues ? 2 : 1;
    std::int32_t node;
    if constexpr (kMarkedNodes) {
      node = marked_nodes[at];
      values[kValueAt] = valueAt(kValueAt);
      values[kValueAt + 1] = valueAt(kValueAt + 1);
    } else if constexpr (kTwoValues) {
      values[0] = static_cast<std::int32_t>(state >> 16 & 0x7FFFu);
      values[2] = valueAt(2);
      values[3] = valueAt(3);
      node = NodeDraw::fromTwoValues(values[0], valueAt(1), arrays.node_draw.num_nodes);
    } else {
      values[0] = static_cast<std::int32_t>(state >> 16 & 0x7FFFu);
      for (std::size_t v = 1; v < per_step; ++v) values[v] = valueAt(v);
      node = arrays.node_draw(values);
    }
    // Only a step marked kMixed may be another region's.
    if (static_cast<std::uint32_t>(node - region_first) >= region_size) return;
    const bool border = static_cast<std::uint32_t>(node - inner_first) >= inner_size && plan.atBorder(node);
    if (border) {
      if (kEveryPlace && out.first_border == window_end) out.first_border = static_cast<std::uint64_t>(window_first) + at;
      const std::size_t local = static_cast<std::size_t>(node - region_first);
      const std::uint64_t time = base + static_cast<std::uint64_t>(window_first) + at;
      if (own.last_time[local] >= link_from) {
        const std::uint32_t slot = own.last_slot[local];
        own.windows[slot >> 31].next_on_node[slot & 0x7FFFFFFFu] = time;
      } else {
        // Its last step is done: its readers learn this one's time now.
        // Release: that step's label goes with it.
        next_step[node].store(time, std::memory_order_release);
      }
      own.last_time[local] = time;
      own.last_slot[local] = parity | border_count;
      out.next_on_node[border_count++] = 0;
    }
    kept[count_kept++] = {node, packDraws(values[kValueAt], values[kValueAt + 1], border)};
    places[count_places] = at;
    count_places += kEveryPlace || border ? 1 : 0;
  };

  static_assert(ParallelBuffers::kPlacesPerBlock == 64, "a block's places are the bits of one word");
  const auto roomForBlock = [&] {
    if (out.steps.size() >= count_kept + 64) return;
    makeRoom(count_kept + 64);
    kept = out.steps.data();
    places = out.places.data();
  };
  const auto takeAll = [&](auto two_values, auto marked) {
    std::int64_t place = 0;
    for (; count - place >= 64; place += 64) {
      const LcgStride block = block_jumps[place / 64];
      block_state = window_state * block.multiplier + block.increment;
      std::uint64_t bits = 0;
      for (int word = 0; word < 8; ++word) {
        std::uint64_t bytes;
        std::memcpy(&bytes, regions + place + 8 * word, sizeof bytes);
        bits |= static_cast<std::uint64_t>(highBits(ownOrMixed(bytes, own_bytes))) << (8 * word);
      }
      roomForBlock();
      for (; bits != 0; bits &= bits - 1) take(static_cast<std::uint32_t>(place + lowestBit(bits)), two_values, marked);
    }
    const LcgStride block = block_jumps[place / 64];
    block_state = window_state * block.multiplier + block.increment;
    roomForBlock();
    for (; place < count; ++place) {
      const std::uint8_t region = regions[place];
      if (region == r || region == ParallelPlan::kMixed) take(static_cast<std::uint32_t>(place), two_values, marked);
    }
  };
  const bool two_values = arrays.values_per_node_draw == 2;
  if (marked_nodes != nullptr && two_values)
    takeAll(std::true_type{}, std::true_type{});
  else if (marked_nodes != nullptr)
    takeAll(std::false_type{}, std::true_type{});
  else if (two_values)
    takeAll(std::true_type{}, std::false_type{});
  else
    takeAll(std::false_type{}, std::false_type{});
  out.count = count_kept;
  if (!kEveryPlace && count_places > 0) out.first_border = static_cast<std::uint64_t>(window_first) + places[0];
}

}  // namespace parallel_detail
}  // namespace potts
