// A burn-in of the Potts step on label cells and node records (the record
// step of record_kernel.h) on several threads, with exactly the moves of
// one thread, move for move.
//
// Every step's values (node, value, acceptance) are known before the run:
// they follow from the generator's state by jumps of its recurrence, and
// none depends on a label. The nodes are split into regions, one a thread
// (parallel_plan.h: runs of consecutive numbers, or of places in an order
// found from the graph); each thread takes its region's steps in the
// chain's order. A step reads its node's label and its neighbours' and
// writes its node's, so a step whose neighbours are all in its region (an
// inner step) waits for nothing; a step at a border node waits until every
// neighbouring region has done all of its border steps that come before
// it, and a region publishes how far it is: the time (step number) of its
// next border step. Since a border step of one region waits for the
// earlier border steps of the other, and the other's later ones wait for
// it, every label that crosses a border is read exactly as the one thread
// would have read it. The smallest pending border step never waits, so
// the run cannot lock.
//
// Waiting for a whole region would hold every thread to the pace of its
// neighbours at each border step. A border node also publishes the time
// of its own next step, or that none has been found so far (a region
// publishes how far it has found its steps: its horizon), and a border
// step waits for nothing where each of its neighbours in other regions
// says that its next step comes later: then their earlier steps are done,
// and their later ones will wait for this one. A thread that finds a step
// of a node whose last step is done writes its time there before it moves
// its horizon past it. Times count on from burn-in to burn-in, so that a
// time left from an earlier one only ever says too little.
//
// Each thread finds its own steps. The threads mark the region of every
// step of a window (a few thousand steps a thread), from its first value or
// from its node, a byte a step, in chunks that each takes as it comes for
// them; each thread then picks out the steps whose byte names its region
// and works out their nodes and values. Marking runs two
// windows ahead of the steps and finding one, so that the time a thread
// publishes after its window's last border step is already that of its
// first in the next. Besides the marks, only the published times and the
// labels at the borders pass between the threads: handing the steps
// themselves from thread to thread cost as much as the step.
//
//   ParallelPlan plan(model, 8, node_draw);   // the regions, once per model and count
//   plan.prepareToRun(model);
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/thread_team.h"
#include "inference/parallel/parallel_buffers.h"
#include "inference/parallel/parallel_plan.h"
#include "inference/parallel/parallel_steps.h"
#include "inference/step/record_kernel.h"

namespace potts {

// How a thread leaves its waits when another has failed; never seen by the
// caller, who gets the failure itself.
struct ParallelAbandoned {};

// Ignores the moves; tests record them with their times.
struct IgnoreTimedMoves {
  void operator()(int, std::uint64_t, const Move&) const {}
};

namespace parallel_detail {

// Waits until ready() says yes, or leaves when another thread has failed;
// the time it waited goes into `waited` (benchmarks report it).
template <class Ready>
void waitOrLeave(const ParallelBuffers& buffers, std::chrono::steady_clock::duration& waited, Ready&& ready) {
  if (!buffers.failed.load(std::memory_order_relaxed) && ready()) return;
  const auto start = std::chrono::steady_clock::now();
  waitUntil([&] {
    if (buffers.failed.load(std::memory_order_relaxed)) throw ParallelAbandoned{};
    return ready();
  });
  waited += std::chrono::steady_clock::now() - start;
}

// visit(j) for each neighbour j of the node at place `node`, from its
// record's slots (some past the list hold the node itself) and the
// adjacency beyond them; j names a place.
template <std::int32_t kSlots, class Visit>
POTTS_ALWAYS_INLINE void forEachNeighbour(const RecordArrays& a, std::int32_t node, Visit&& visit) {
  const unsigned char* record = a.records + static_cast<std::size_t>(node) * a.stride;
  RecordHeader header;
  std::memcpy(&header, record, sizeof header);
  const std::int32_t slots = kSlots != kAnySlots ? kSlots : a.slots;
  const auto* slot = reinterpret_cast<const std::int32_t*>(record + sizeof(RecordHeader));
  for (std::int32_t p = 0; p < slots; ++p) visit(slot[p]);
  const std::size_t degree = header.degree != kLongList ? header.degree : a.adj_offsets[node + 1] - a.adj_offsets[node];
  for (std::size_t p = static_cast<std::size_t>(slots); p < degree; ++p)
    visit(placeOf(a, a.neighbours[header.first_entry + p]));
}

// Whether every thread's counter has reached `at_least`.
inline bool allReached(const PaddedCounter* counters, int threads, std::uint64_t at_least) {
  for (int t = 0; t < threads; ++t)
    // Acquire: what the thread wrote before it counted is seen here.
    if (counters[t].value.load(std::memory_order_acquire) < at_least) return false;
  return true;
}

// Thread r's part of the run (runParallelRecordBlocks).
template <PotentialsIn kPotentials, std::int32_t kSlots, bool kCountChanges, class Factors, class Observe>
std::uint64_t runRegion(const RecordArrays& arrays_given, const Factors& factors_given, std::int64_t steps,
                        std::uint32_t first_state, const ParallelPlan& plan, ParallelBuffers& buffers,
                        bool prefetching, Observe& observe, int r) {
  const RecordArrays a = arrays_given;
  const Factors f = factors_given;
  const int threads = plan.regions();
  const std::int64_t window_steps = kWindowStepsPerThread * threads;
  const std::int64_t windows = (steps + window_steps - 1) / window_steps;
  PaddedCounter* next_border = buffers.next_border.get();
  RegionBuffers& own = buffers.regions[static_cast<std::size_t>(r)].item;
  std::atomic<std::uint64_t>* next_step = buffers.next_step.get();
  const std::uint64_t base = buffers.run_base;
  const std::int32_t region_first = plan.firstPlace(r);
  const std::uint32_t region_size = static_cast<std::uint32_t>(plan.firstPlace(r + 1) - region_first);
  // own.last_time holds a time for each of the region's places
  // (prepare); those from earlier burn-ins lie before base: no link is
  // made to them.
  const std::uint8_t* codes = plan.codes();
  PaddedCounter* horizon = buffers.horizon.get();
  const std::uint64_t no_step_found = kNoStepFound | base;
  const bool one_sided = plan.hasOneSidedReaders();
  // Until their steps are found, the region's border nodes have none
  // before its horizon.
  for (const std::int32_t* i = plan.borderNodesBegin(r); i != plan.borderNodesEnd(r); ++i)
    next_step[*i].store(no_step_found, std::memory_order_relaxed);
  std::vector<std::uint64_t>& border_times = own.border_times;
  std::uint64_t changed = 0;
  // Tests see every move with its time; production needs only the border
  // steps' times.
  constexpr bool kEveryPlace = !std::is_same_v<std::decay_t<Observe>, IgnoreTimedMoves>;

  // Window w's region bytes are marked while window w - 2 runs, and its
  // steps found while window w - 1 runs; a window's bytes take the place
  // of those of the window three before, which every thread must have
  // found its steps in by then.
  // Window w's chunks are counted from chunksBefore(w) on in its array's
  // counters.
  const std::int64_t chunks = buffers.chunks_per_window;
  const auto chunksBefore = [&](std::int64_t w) { return static_cast<std::uint64_t>(w / 3 * chunks); };
  const auto findSteps = [&](std::int64_t w) {
    // Acquire: the chunks' bytes go with their counts.
    waitOrLeave(buffers, own.waited, [&] {
      return buffers.chunks_marked[w % 3].value.load(std::memory_order_acquire) >= chunksBefore(w + 3);
    });
    findRegionSteps<kEveryPlace>(a, plan, buffers, own, own.windows[w & 1], first_state, base, steps, window_steps, w,
                                 r);
    // Release: this thread is done with the window's bytes.
    buffers.found[r].value.store(static_cast<std::uint64_t>(w + 1), std::memory_order_release);
  };
  const auto markWindow = [&](std::int64_t w) {
    if (w >= 3)
      waitOrLeave(buffers, own.waited,
                  [&] { return allReached(buffers.found.get(), threads, static_cast<std::uint64_t>(w - 2)); });
    const std::int64_t count = std::min(window_steps, steps - w * window_steps);
    std::atomic<std::uint64_t>& taken = buffers.chunks_taken[w % 3].value;
    const std::uint64_t first = chunksBefore(w), end = chunksBefore(w + 3);
    // Relaxed: a chunk taken is only a claim; its bytes go with its count.
    std::uint64_t chunk = taken.load(std::memory_order_relaxed);
    while (chunk < end) {
      if (!taken.compare_exchange_weak(chunk, chunk + 1, std::memory_order_relaxed)) continue;
      const std::int64_t from = static_cast<std::int64_t>(chunk - first) * ParallelBuffers::kMarkChunkSteps;
      markSteps(plan, buffers, first_state, window_steps, w, std::min(from, count),
                std::min(from + ParallelBuffers::kMarkChunkSteps, count));
      // Release: the chunk's bytes go with it.
      buffers.chunks_marked[w % 3].value.fetch_add(1, std::memory_order_release);
      chunk = taken.load(std::memory_order_relaxed);
    }
  };
  for (std::int64_t w = 0; w < std::min<std::int64_t>(windows, 2); ++w) markWindow(w);
  if (windows > 0) findSteps(0);
  for (std::int64_t w = 0; w < windows; ++w) {
    const RegionWindow& window = own.windows[w & 1];
    if (w + 2 < windows) markWindow(w + 2);
    // The next window's steps first: the time published after this
    // window's last border step is that of the next one's first.
    std::uint64_t after_window = static_cast<std::uint64_t>(steps);
    if (w + 1 < windows) {
      findSteps(w + 1);
      after_window = own.windows[(w + 1) & 1].first_border;
    }
    // Release: the times written while finding them go with it.
    horizon[r].value.store(base + static_cast<std::uint64_t>(std::min<std::int64_t>((w + 2) * window_steps, steps)),
                           std::memory_order_release);

    const std::uint64_t window_first = static_cast<std::uint64_t>(w * window_steps);
    border_times.clear();
    const std::size_t size = window.count;
    const WindowStep* list = window.steps.data();
    const std::uint32_t* place = window.places.data();
    for (std::size_t k = 0, p = 0; k < size; ++k) {
      if (!(list[k].draws & kBorderStep)) {
        p += kEveryPlace ? 1 : 0;
        continue;
      }
      border_times.push_back(window_first + place[p++]);
    }
    border_times.push_back(after_window);
    std::size_t next = 0;
    const std::uint64_t* next_on_node = window.next_on_node.data();
    // Release: the labels of this region's earlier border steps go with it;
    // every border step of this region before this time is done.
    next_border[r].value.store(border_times[0], std::memory_order_release);

    for (std::size_t k = 0; k < size; ++k) {
      if (prefetching) {
        if (k + kRecordsAhead < size) prefetchRecord(a, list[k + kRecordsAhead].node);
        if (k + kRecordLabelsAhead < size) {
          const WindowStep& coming = list[k + kRecordLabelsAhead];
          prefetchAroundRecord<kPotentials, kSlots>(a, f, coming.node);
          // A border step reads its neighbours' times, written on other cores.
          if (coming.draws & kBorderStep)
            forEachNeighbour<kSlots>(a, coming.node, [&](std::int32_t j) { prefetch(next_step + j); });
        }
      }
      const WindowStep& step = list[k];
      const bool border = (step.draws & kBorderStep) != 0;
      // An inner step's time is needed only by tests.
      const std::uint64_t time = kEveryPlace || border ? window_first + *place++ : 0;
      if (border) {
        const std::uint64_t at = base + time;
        const auto waitFor = [&](std::int32_t j) {
          // A region is a run of places: its own neighbours are told
          // without reading their region's byte, far off in memory.
          if (static_cast<std::uint32_t>(j - region_first) < region_size) return;
          const int q = codes[j];
          // Acquire: the label of j's earlier steps, or of region q's
          // earlier border steps.
          const auto laterThanThis = [&] {
            // The horizon first: the times written before it moved are
            // seen with it.
            const std::uint64_t found = horizon[q].value.load(std::memory_order_acquire);
            const std::uint64_t coming = next_step[j].load(std::memory_order_acquire);
            if (coming & kNoStepFound) return coming == no_step_found && found > at;
            return coming > at;
          };
          if (laterThanThis()) return;
          waitOrLeave(buffers, own.waited,
                      [&] { return laterThanThis() || next_border[q].value.load(std::memory_order_acquire) >= time; });
        };
        forEachNeighbour<kSlots>(a, step.node, waitFor);
        if (one_sided)
          for (const std::int32_t* j = plan.oneSidedReadersBegin(step.node); j != plan.oneSidedReadersEnd(step.node); ++j)
            waitFor(*j);
      }
      const std::int32_t draws[2] = {static_cast<std::int32_t>(step.draws & 0x7FFFu),
                                     static_cast<std::int32_t>(step.draws >> 15 & 0x7FFFu)};
      observe(r, time, recordMoveOf<kPotentials, kSlots, kCountChanges>(a, f, step.node, draws, changed));
      if (border) {
        // Release: this step's label goes with both.
        const std::uint64_t coming = next_on_node[next];
        next_step[step.node].store(coming != 0 ? coming : no_step_found, std::memory_order_release);
        next_border[r].value.store(border_times[++next], std::memory_order_release);
      }
    }
  }
  return changed;
}

template <PotentialsIn kPotentials, std::int32_t kSlots, class Factors, class Observe>
std::uint64_t runRegions(const RecordArrays& arrays, const Factors& factors, std::int64_t steps,
                         std::uint32_t first_state, const ParallelPlan& plan, ParallelBuffers& buffers,
                         ThreadTeam& team, bool prefetching, bool count_changes, Observe& observe) {
  const int threads = plan.regions();
  std::vector<std::uint64_t> changed(static_cast<std::size_t>(threads), 0);
  team.run(threads, [&](int r) {
    try {
      // The count costs the step some 10 per cent: only where asked for.
      changed[static_cast<std::size_t>(r)] =
          count_changes ? runRegion<kPotentials, kSlots, true>(arrays, factors, steps, first_state, plan, buffers,
                                                               prefetching, observe, r)
                        : runRegion<kPotentials, kSlots, false>(arrays, factors, steps, first_state, plan, buffers,
                                                                prefetching, observe, r);
    } catch (const ParallelAbandoned&) {
      // Another thread failed; its failure is the one the caller gets.
    } catch (...) {
      buffers.failed.store(true, std::memory_order_relaxed);
      throw;
    }
  });
  std::uint64_t total = 0;
  for (const std::uint64_t c : changed) total += c;
  for (auto& region : buffers.regions) {
    buffers.waited_seconds += std::chrono::duration<double>(region.item.waited).count();
    region.item.waited = {};
  }
  return total;
}

}  // namespace parallel_detail

// `steps` record steps from the generator state `first_state` (the state
// before the first step's first value) on plan.regions() threads of
// `team`, with the moves of runRecordBlocks on a source at that state.
// Every move goes to observe(thread, time, move), on the thread that made
// it. Returns how many steps changed a label with `count_changes`, else 0.
// The caller moves its source past the steps' values.
template <PotentialsIn kPotentials, class Factors, class Observe = IgnoreTimedMoves>
std::uint64_t runParallelRecordBlocks(const RecordArrays& arrays, const Factors& factors, std::int64_t steps,
                                      std::uint32_t first_state, const ParallelPlan& plan,
                                      ParallelBuffers& buffers, ThreadTeam& team, bool prefetching,
                                      bool count_changes, Observe&& observe = {}) {
  const int threads = plan.regions();
  buffers.prepare(plan, valuesPerStep(arrays.values_per_node_draw));
  buffers.run_base = buffers.next_base;
  buffers.next_base += static_cast<std::uint64_t>(steps);
  for (int t = 0; t < threads; ++t) {
    buffers.next_border[t].value.store(0, std::memory_order_relaxed);
    buffers.found[t].value.store(0, std::memory_order_relaxed);
  }
  for (int k = 0; k < 3; ++k) {
    buffers.chunks_taken[k].value.store(0, std::memory_order_relaxed);
    buffers.chunks_marked[k].value.store(0, std::memory_order_relaxed);
  }
  // A horizon left from an earlier burn-in lies before this one's steps.
  buffers.failed.store(false, std::memory_order_relaxed);
  using parallel_detail::runRegions;
  switch (arrays.slots) {
    case 4: return runRegions<kPotentials, 4>(arrays, factors, steps, first_state, plan, buffers, team, prefetching, count_changes, observe);
    case 6: return runRegions<kPotentials, 6>(arrays, factors, steps, first_state, plan, buffers, team, prefetching, count_changes, observe);
    case 8: return runRegions<kPotentials, 8>(arrays, factors, steps, first_state, plan, buffers, team, prefetching, count_changes, observe);
    default:
      return runRegions<kPotentials, kAnySlots>(arrays, factors, steps, first_state, plan, buffers, team, prefetching,
                                                count_changes, observe);
  }
}

}  // namespace potts
