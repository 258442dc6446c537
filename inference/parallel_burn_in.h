// A burn-in of the Potts step on label cells and node records (the record
// step of record_kernel.h) on several threads, with exactly the moves of
// one thread, move for move.
//
// Every step's values (node, value, acceptance) are known before the run:
// they follow from the generator's state by jumps of its recurrence, and
// none depends on a label. The nodes are split into regions of consecutive
// numbers, one a thread; each thread takes its region's steps in the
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
// The steps come in windows of a few thousand per thread: while the
// threads run window w, each computes a slice of window w + 1's values and
// sorts its steps into the regions' lists (three windows' lists exist at
// once, so that sorting never waits for a slow thread's steps).
//
//   ParallelPlan plan(model, 8);        // the regions, once per model and count
//   runParallelRecordBlocks<kPotentials>(arrays, factors, steps, state, plan, buffers, team,
//                                        prefetching, observe);
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/record_kernel.h"
#include "model/PottsMRF.h"

namespace potts {

// The regions of a model for a number of threads: consecutive node ranges
// of equal size, and for each node its region and whether it has a
// neighbour in another.
class ParallelPlan {
 public:
  ParallelPlan(const PottsMRF& model, int regions);

  static constexpr std::uint8_t kBorder = 0x80;
  static constexpr int kMostRegions = 64;

  int regions() const { return regions_; }
  // Region in the low bits, kBorder for a border node.
  const std::uint8_t* codes() const { return codes_.data(); }
  // The regions that have a node next to one of region r's.
  const std::vector<int>& neighbours(int r) const { return neighbours_[static_cast<std::size_t>(r)]; }
  // The share of nodes at a border: about the share of steps that may wait.
  double borderShare() const { return border_share_; }

 private:
  int regions_;
  std::vector<std::uint8_t> codes_;
  std::vector<std::vector<int>> neighbours_;
  double border_share_ = 0.0;
};

// One step as a thread takes it, in eight bytes: a sorting thread writes
// it and the region's thread reads it, so that every byte crosses from one
// core to another (at sixteen, that cost as much as the step). Its node,
// and its value and acceptance values, fifteen bits each, with kBorderStep
// for a border node. The places in the window of its border steps (for
// tests, of every step) are kept in a list beside.
struct WindowStep {
  std::int32_t node;
  std::uint32_t draws;
};
constexpr std::uint32_t kBorderStep = 0x80000000u;
inline std::uint32_t packDraws(std::int32_t value, std::int32_t acceptance, bool border) {
  return static_cast<std::uint32_t>(value) | static_cast<std::uint32_t>(acceptance) << 15 | (border ? kBorderStep : 0u);
}

// Steps a thread takes per window, on average.
constexpr std::int64_t kWindowStepsPerThread = 8192;

// An object on cache lines of its own: a vector whose end one thread moves
// at every step must not share its line with another thread's.
template <class T>
struct alignas(128) OwnLines {
  T item;
};

// What a parallel burn-in keeps between runs, so that its lists and
// scratch arrays are made once: three windows' lists, one per sorting
// thread and region, and each thread's values and border times.
struct ParallelBuffers {
  void prepare(int threads, std::size_t values_per_step);

  int threads = 0;
  std::size_t values_per_step = 0;
  std::vector<OwnLines<std::vector<WindowStep>>> lists[3];  // [sorter * threads + region]
  std::vector<OwnLines<std::vector<std::uint32_t>>> places[3];  // beside the lists
  std::vector<OwnLines<std::vector<std::int32_t>>> values;  // per thread
  std::vector<OwnLines<std::vector<std::uint64_t>>> border_times;
  std::unique_ptr<PaddedCounter[]> next_border;   // the time of each region's next border step
  std::unique_ptr<PaddedCounter[]> sorted;        // windows each thread has sorted
  std::unique_ptr<PaddedCounter[]> done;          // windows each thread has run
  // Set when a thread fails (out of memory): the others stop waiting for it.
  std::atomic<bool> failed{false};
};

// How a thread leaves its waits when another has failed; never seen by the
// caller, who gets the failure itself.
struct ParallelAbandoned {};

// Ignores the moves; tests record them with their times.
struct IgnoreTimedMoves {
  void operator()(int, std::uint64_t, const Move&) const {}
};

namespace parallel_detail {

// Waits until ready() says yes, or leaves when another thread has failed.
template <class Ready>
void waitOrLeave(const ParallelBuffers& buffers, Ready&& ready) {
  waitUntil([&] {
    if (buffers.failed.load(std::memory_order_relaxed)) throw ParallelAbandoned{};
    return ready();
  });
}

// Whether every thread's counter has reached `at_least`.
inline bool allReached(const PaddedCounter* counters, int threads, std::uint64_t at_least) {
  for (int t = 0; t < threads; ++t)
    // Acquire: what the thread wrote before it counted is seen here.
    if (counters[t].value.load(std::memory_order_acquire) < at_least) return false;
  return true;
}

// Sorts thread `sorter`'s slice of window `window` into the regions' lists,
// with the places of the border steps, or with kEveryPlace of every step.
template <bool kEveryPlace>
void sortSlice(const RecordArrays& arrays, const ParallelPlan& plan, ParallelBuffers& buffers,
               std::uint32_t first_state, std::int64_t steps, std::int64_t window_steps, std::int64_t window,
               int sorter) {
  const int threads = buffers.threads;
  const std::int64_t window_first = window * window_steps;
  const std::int64_t window_count = std::min(window_steps, steps - window_first);
  const std::int64_t begin = window_count * sorter / threads;
  const std::int64_t end = window_count * (sorter + 1) / threads;
  auto* lists = &buffers.lists[window % 3][static_cast<std::size_t>(sorter) * threads];
  auto* places = &buffers.places[window % 3][static_cast<std::size_t>(sorter) * threads];
  for (int r = 0; r < threads; ++r) {
    lists[r].item.clear();
    places[r].item.clear();
  }
  if (end <= begin) return;
  const std::size_t per_step = valuesPerStep(arrays.values_per_node_draw);
  std::vector<std::int32_t>& values = buffers.values[static_cast<std::size_t>(sorter)].item;
  const std::size_t count = static_cast<std::size_t>(end - begin) * per_step;
  std::uint32_t state = jumpLcgState(first_state, static_cast<std::uint64_t>(window_first + begin) * per_step);
  fillLcgValues(state, values.data(), count);
  const std::uint8_t* codes = plan.codes();
  const std::int32_t* step_values = values.data();
  for (std::int64_t place = begin; place < end; ++place, step_values += per_step) {
    const std::int32_t node = arrays.node_draw(step_values);
    const std::uint8_t code = codes[node];
    const bool border = (code & ParallelPlan::kBorder) != 0;
    const int region = code & ~ParallelPlan::kBorder;
    lists[region].item.push_back(
        {node, packDraws(step_values[arrays.values_per_node_draw], step_values[arrays.values_per_node_draw + 1], border)});
    if (kEveryPlace || border) places[region].item.push_back(static_cast<std::uint32_t>(place));
  }
}

}  // namespace parallel_detail

namespace parallel_detail {

// Thread r's part of the run (runParallelRecordBlocks).
template <PotentialsIn kPotentials, std::int32_t kSlots, class Factors, class Observe>
std::uint64_t runRegion(const RecordArrays& arrays_given, const Factors& factors_given, std::int64_t steps,
                        std::uint32_t first_state, const ParallelPlan& plan, ParallelBuffers& buffers,
                        bool prefetching, Observe& observe, int r) {
  const RecordArrays a = arrays_given;
  const Factors f = factors_given;
  const int threads = plan.regions();
  const std::int64_t window_steps = kWindowStepsPerThread * threads;
  const std::int64_t windows = (steps + window_steps - 1) / window_steps;
  PaddedCounter* next_border = buffers.next_border.get();
  const std::vector<int>& neighbours = plan.neighbours(r);
  std::vector<std::uint64_t>& border_times = buffers.border_times[static_cast<std::size_t>(r)].item;
  std::uint64_t changed = 0;
  // Tests see every move with its time; production needs only the border
  // steps' times.
  constexpr bool kEveryPlace = !std::is_same_v<std::decay_t<Observe>, IgnoreTimedMoves>;

  if (windows > 0) sortSlice<kEveryPlace>(a, plan, buffers, first_state, steps, window_steps, 0, r);
  // Release: this slice of window 0 is seen by the others' acquire.
  buffers.sorted[r].value.store(1, std::memory_order_release);
  for (std::int64_t w = 0; w < windows; ++w) {
    if (w + 1 < windows) {
      // Window w + 1's lists take the place of window w - 2's: every thread
      // must be done with those.
      if (w >= 2)
        waitOrLeave(buffers, [&] { return allReached(buffers.done.get(), threads, static_cast<std::uint64_t>(w - 1)); });
      sortSlice<kEveryPlace>(a, plan, buffers, first_state, steps, window_steps, w + 1, r);
      buffers.sorted[r].value.store(static_cast<std::uint64_t>(w + 2), std::memory_order_release);
    }
    waitOrLeave(buffers, [&] { return allReached(buffers.sorted.get(), threads, static_cast<std::uint64_t>(w + 1)); });

    const std::uint64_t window_first = static_cast<std::uint64_t>(w * window_steps);
    const std::uint64_t window_end = static_cast<std::uint64_t>(std::min<std::int64_t>((w + 1) * window_steps, steps));
    const OwnLines<std::vector<WindowStep>>* lists = &buffers.lists[w % 3][0];
    const OwnLines<std::vector<std::uint32_t>>* places = &buffers.places[w % 3][0];
    border_times.clear();
    for (int sorter = 0; sorter < threads; ++sorter) {
      const std::size_t list = static_cast<std::size_t>(sorter) * threads + r;
      if constexpr (kEveryPlace) {
        for (std::size_t k = 0; k < lists[list].item.size(); ++k)
          if (lists[list].item[k].draws & kBorderStep) border_times.push_back(window_first + places[list].item[k]);
      } else {
        for (const std::uint32_t place : places[list].item) border_times.push_back(window_first + place);
      }
    }
    border_times.push_back(window_end);
    std::size_t next = 0;
    // Release: the labels of this region's earlier border steps go with it;
    // every border step of this region before this time is done.
    next_border[r].value.store(border_times[0], std::memory_order_release);

    for (int sorter = 0; sorter < threads; ++sorter) {
      const std::vector<WindowStep>& list = lists[static_cast<std::size_t>(sorter) * threads + r].item;
      const std::uint32_t* place = places[static_cast<std::size_t>(sorter) * threads + r].item.data();
      const std::size_t size = list.size();
      for (std::size_t k = 0; k < size; ++k) {
        if (prefetching) {
          if (k + kRecordsAhead < size) prefetchRecord(a, list[k + kRecordsAhead].node);
          if (k + kRecordLabelsAhead < size)
            prefetchAroundRecord<kPotentials, kSlots>(a, f, list[k + kRecordLabelsAhead].node);
        }
        const WindowStep& step = list[k];
        const bool border = (step.draws & kBorderStep) != 0;
        // An inner step's time is needed only by tests.
        const std::uint64_t time = kEveryPlace || border ? window_first + *place++ : 0;
        if (border) {
          for (const int q : neighbours)
            // Acquire: the labels that region q wrote in its earlier border steps.
            waitOrLeave(buffers, [&] { return next_border[q].value.load(std::memory_order_acquire) >= time; });
        }
        const std::int32_t draws[2] = {static_cast<std::int32_t>(step.draws & 0x7FFFu),
                                       static_cast<std::int32_t>(step.draws >> 15 & 0x7FFFu)};
        observe(r, time, recordMoveOf<kPotentials, kSlots, true>(a, f, step.node, draws, changed));
        if (border) next_border[r].value.store(border_times[++next], std::memory_order_release);
      }
    }
    // Release: this window's steps are done; its lists may be written again.
    buffers.done[r].value.store(static_cast<std::uint64_t>(w + 1), std::memory_order_release);
  }
  return changed;
}

template <PotentialsIn kPotentials, std::int32_t kSlots, class Factors, class Observe>
std::uint64_t runRegions(const RecordArrays& arrays, const Factors& factors, std::int64_t steps,
                         std::uint32_t first_state, const ParallelPlan& plan, ParallelBuffers& buffers,
                         ThreadTeam& team, bool prefetching, Observe& observe) {
  const int threads = plan.regions();
  std::vector<std::uint64_t> changed(static_cast<std::size_t>(threads), 0);
  team.run(threads, [&](int r) {
    try {
      changed[static_cast<std::size_t>(r)] = runRegion<kPotentials, kSlots>(
          arrays, factors, steps, first_state, plan, buffers, prefetching, observe, r);
    } catch (const ParallelAbandoned&) {
      // Another thread failed; its failure is the one the caller gets.
    } catch (...) {
      buffers.failed.store(true, std::memory_order_relaxed);
      throw;
    }
  });
  std::uint64_t total = 0;
  for (const std::uint64_t c : changed) total += c;
  return total;
}

}  // namespace parallel_detail

// `steps` record steps from the generator state `first_state` (the state
// before the first step's first value) on plan.regions() threads of
// `team`, with the moves of runRecordBlocks on a source at that state.
// Every move goes to observe(thread, time, move), on the thread that made
// it. Returns how many steps changed a label. The caller moves its source
// past the steps' values.
template <PotentialsIn kPotentials, class Factors, class Observe = IgnoreTimedMoves>
std::uint64_t runParallelRecordBlocks(const RecordArrays& arrays, const Factors& factors, std::int64_t steps,
                                      std::uint32_t first_state, const ParallelPlan& plan,
                                      ParallelBuffers& buffers, ThreadTeam& team, bool prefetching,
                                      Observe&& observe = {}) {
  const int threads = plan.regions();
  buffers.prepare(threads, valuesPerStep(arrays.values_per_node_draw));
  for (int t = 0; t < threads; ++t) {
    buffers.next_border[t].value.store(0, std::memory_order_relaxed);
    buffers.sorted[t].value.store(0, std::memory_order_relaxed);
    buffers.done[t].value.store(0, std::memory_order_relaxed);
  }
  buffers.failed.store(false, std::memory_order_relaxed);
  using parallel_detail::runRegions;
  switch (arrays.slots) {
    case 4: return runRegions<kPotentials, 4>(arrays, factors, steps, first_state, plan, buffers, team, prefetching, observe);
    case 6: return runRegions<kPotentials, 6>(arrays, factors, steps, first_state, plan, buffers, team, prefetching, observe);
    case 8: return runRegions<kPotentials, 8>(arrays, factors, steps, first_state, plan, buffers, team, prefetching, observe);
    default:
      return runRegions<kPotentials, kAnySlots>(arrays, factors, steps, first_state, plan, buffers, team, prefetching,
                                                observe);
  }
}

}  // namespace potts
