// What the threads of a parallel burn-in (parallel_burn_in.h) keep between
// runs: the steps each finds ahead, window by window, and the times they
// publish to one another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/parallel/parallel_plan.h"

namespace potts {

// One step as a thread takes it, in eight bytes: its node, and its value
// and acceptance values, fifteen bits each, with kBorderStep for a border
// node. The places in the window of its border steps (for tests, of every
// step) are kept in a list beside.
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
// Room for a thread's steps of a window: a little more than its share (a
// region's count is some 90 steps either side of the share's 8192).
constexpr std::size_t roomForWindowSteps(std::size_t share) { return share + share / 4 + 64; }

// An object on cache lines of its own: a vector whose end one thread moves
// at every step must not share its line with another thread's.
template <class T>
struct alignas(128) OwnLines {
  T item;
};

// One thread's steps of a window, found ahead.
struct RegionWindow {
  // For each border step, the time of the next step on its node, where
  // it has been found by then (0 where not).
  std::vector<std::uint64_t> next_on_node;
  // The first `count` entries of `steps`, and of `places` those of its
  // border steps (or of all); the arrays keep the largest size they had.
  std::vector<WindowStep> steps;
  std::vector<std::uint32_t> places;
  std::size_t count = 0;
  // The time of the window's first border step, or of its end if it has none.
  std::uint64_t first_border = 0;
};

// What a thread of a parallel burn-in keeps between runs, so that its
// arrays are made once: the steps of two windows (the one it runs and the
// next), the steps that may be its own, and its border times.
struct RegionBuffers {
  RegionWindow windows[2];
  // For each of the region's nodes, the time of its last border step found
  // and where that step lies: the window's parity << 31 | its border index.
  std::vector<std::uint64_t> last_time;
  std::vector<std::uint32_t> last_slot;
  std::vector<std::uint64_t> border_times;
  std::chrono::steady_clock::duration waited{};  // in this burn-in's waits
};

// What a parallel burn-in keeps between runs: each thread's arrays, and
// the times the threads publish.
struct ParallelBuffers {
  // Sizes every array for the plan's threads on the calling thread: a
  // worker that allocates gets an arena of the C library's of its own,
  // address space kept after the call (some 64 MB a thread).
  void prepare(const ParallelPlan& plan, std::size_t values_per_step);

  int threads = 0;
  std::int32_t num_nodes = 0;
  std::size_t values_per_step = 0;
  // Three windows' regions of their steps' first values, a byte a step,
  // each thread marking a slice; the jumps from a window's state to each
  // block of places, and from a block's to each of its places' first
  // value (a table for every place would go through the caches).
  static constexpr std::size_t kPlacesPerBlock = 64;
  std::vector<std::uint8_t> step_regions[3];
  // With a plan that marks nodes (ParallelPlan::marksNodes), each step's
  // node too, for the finding.
  std::vector<std::int32_t> step_nodes[3];
  std::vector<LcgStride> block_jumps;
  LcgStride offset_jumps[kPlacesPerBlock];
  // The marking of a window is shared out in chunks of kMarkChunkSteps
  // steps, each taken by whichever thread comes for one first, so that a
  // thread held up (by a busy core, say) marks less and no thread waits
  // for its slice. For each of the three windows' arrays: the chunks taken
  // and those marked, counted on from window to window (window w's chunks
  // are those from (w / 3) * chunks_per_window on).
  static constexpr std::int64_t kMarkChunkSteps = 1024;
  std::int64_t chunks_per_window = 0;
  PaddedCounter chunks_taken[3];
  PaddedCounter chunks_marked[3];
  std::unique_ptr<PaddedCounter[]> found;  // windows each thread has found its steps in
  std::vector<OwnLines<RegionBuffers>> regions;
  std::unique_ptr<PaddedCounter[]> next_border;  // the time of each region's next border step
  // For each node, no step of it comes before this time (counted from the
  // first burn-in), or kNoStepFound | the burn-in's start: none before its
  // region's horizon. Written at border nodes only.
  std::unique_ptr<std::atomic<std::uint64_t>[]> next_step;
  std::unique_ptr<PaddedCounter[]> horizon;  // each region has found its steps up to this time
  // The time at which this burn-in started, and the next one starts: from
  // 1, so that 0 is before every step.
  std::uint64_t run_base = 1;
  std::uint64_t next_base = 1;
  // Set when a thread fails (out of memory): the others stop waiting for it.
  std::atomic<bool> failed{false};
  // The threads' time in waits, summed over the threads and the burn-ins.
  double waited_seconds = 0.0;
};

constexpr std::uint64_t kNoStepFound = std::uint64_t{1} << 63;

}  // namespace potts
