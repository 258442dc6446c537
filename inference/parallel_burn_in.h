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
// Each thread finds its own steps. The threads mark, a slice of a window
// (a few thousand steps a thread) each, the region of every step's first
// value, a byte a step; each thread then picks out the steps whose byte
// names its region and works out their nodes and values. Marking runs two
// windows ahead of the steps and finding one, so that the time a thread
// publishes after its window's last border step is already that of its
// first in the next. Besides the marks, only the published times and the
// labels at the borders pass between the threads: handing the steps
// themselves from thread to thread cost as much as the step.
//
//   ParallelPlan plan(model, 8, node_draw);   // the regions, once per model and count
//   runParallelRecordBlocks<kPotentials>(arrays, factors, steps, state, plan, buffers, team,
//                                        prefetching, count_changes, observe);
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/node_draw.h"
#include "inference/record_kernel.h"
#include "model/PottsMRF.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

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
  std::vector<LcgStride> block_jumps;
  LcgStride offset_jumps[kPlacesPerBlock];
  std::unique_ptr<PaddedCounter[]> marked;  // windows each thread has marked its slice of
  std::unique_ptr<PaddedCounter[]> found;   // windows each thread has found its steps in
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

// visit(j) for each neighbour j of `node`, from its record's slots (some
// past the list hold the node itself) and the adjacency beyond them.
template <std::int32_t kSlots, class Visit>
void forEachNeighbour(const RecordArrays& a, std::int32_t node, Visit&& visit) {
  const unsigned char* record = a.records + static_cast<std::size_t>(node) * a.stride;
  RecordHeader header;
  std::memcpy(&header, record, sizeof header);
  const std::int32_t slots = kSlots != kAnySlots ? kSlots : a.slots;
  const auto* slot = reinterpret_cast<const std::int32_t*>(record + sizeof(RecordHeader));
  for (std::int32_t p = 0; p < slots; ++p) visit(slot[p]);
  const std::size_t degree = header.degree != kLongList ? header.degree : a.adj_offsets[node + 1] - a.adj_offsets[node];
  for (std::size_t p = static_cast<std::size_t>(slots); p < degree; ++p) visit(a.neighbours[header.first_entry + p]);
}

// Whether every thread's counter has reached `at_least`.
inline bool allReached(const PaddedCounter* counters, int threads, std::uint64_t at_least) {
  for (int t = 0; t < threads; ++t)
    // Acquire: what the thread wrote before it counted is seen here.
    if (counters[t].value.load(std::memory_order_acquire) < at_least) return false;
  return true;
}

// Thread r's slice of window `window`: the region of each step's first
// value (ParallelPlan::valueRegions), from eight streams of the
// recurrence as in fillLcgValues.
inline void markSteps(const ParallelPlan& plan, ParallelBuffers& buffers, std::uint32_t first_state,
                      std::int64_t steps, std::int64_t window_steps, std::int64_t window, int r) {
  constexpr std::int64_t kStreams = 8;
  const int threads = plan.regions();
  const std::int64_t window_first = window * window_steps;
  const std::int64_t count = std::min(window_steps, steps - window_first);
  const std::int64_t begin = count * r / threads;
  const std::int64_t end = count * (r + 1) / threads;
  if (end <= begin) return;
  const std::uint64_t per_step = buffers.values_per_step;
  const LcgStride stride = lcgJump(kStreams * per_step);
  const LcgStride one_step = lcgJump(per_step);
  std::uint32_t streams[kStreams];
  streams[0] = jumpLcgState(first_state, static_cast<std::uint64_t>(window_first + begin) * per_step + 1);
  for (std::int64_t s = 1; s < kStreams; ++s)
    streams[s] = streams[s - 1] * one_step.multiplier + one_step.increment;
  const std::uint8_t* value_regions = plan.valueRegions();
  std::uint8_t* out = buffers.step_regions[window % 3].data();
  const auto regionOf = [&](std::uint32_t state) { return value_regions[state >> 16 & 0x7FFFu]; };
  std::int64_t place = begin;
  for (; end - place >= kStreams; place += kStreams) {
    for (std::int64_t s = 0; s < kStreams; ++s) out[place + s] = regionOf(streams[s]);
    for (std::int64_t s = 0; s < kStreams; ++s) streams[s] = streams[s] * stride.multiplier + stride.increment;
  }
  for (std::int64_t s = 0; place < end; ++s, ++place) out[place] = regionOf(streams[s]);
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
  const std::int32_t region_first = plan.firstNode(r);
  const std::uint32_t region_size = static_cast<std::uint32_t>(plan.firstNode(r + 1) - region_first);
  const std::int32_t inner_first = plan.innerFirst(r);
  const std::uint32_t inner_size = static_cast<std::uint32_t>(plan.innerEnd(r) - inner_first);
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
  // nodes), in a few instructions without the draw's tables.
  const auto take = [&](std::uint32_t at, auto two_values) {
    constexpr bool kTwoValues = decltype(two_values)::value;
    const LcgStride jump = offset_jumps[at % ParallelBuffers::kPlacesPerBlock];
    const std::uint32_t state = block_state * jump.multiplier + jump.increment;
    const auto valueAt = [&](std::size_t v) {
      return static_cast<std::int32_t>((state * later[v - 1].multiplier + later[v - 1].increment) >> 16 & 0x7FFFu);
    };
    values[0] = static_cast<std::int32_t>(state >> 16 & 0x7FFFu);
    std::int32_t node;
    if constexpr (kTwoValues) {
      values[2] = valueAt(2);
      values[3] = valueAt(3);
      node = NodeDraw::fromTwoValues(values[0], valueAt(1), arrays.node_draw.num_nodes);
    } else {
      for (std::size_t v = 1; v < per_step; ++v) values[v] = valueAt(v);
      node = arrays.node_draw(values);
    }
    // Only a first value near a region's end leads elsewhere.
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
    constexpr std::size_t kValueAt = kTwoValues ? 2 : 1;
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
  const auto takeAll = [&](auto two_values) {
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
      for (; bits != 0; bits &= bits - 1) take(static_cast<std::uint32_t>(place + lowestBit(bits)), two_values);
    }
    const LcgStride block = block_jumps[place / 64];
    block_state = window_state * block.multiplier + block.increment;
    roomForBlock();
    for (; place < count; ++place) {
      const std::uint8_t region = regions[place];
      if (region == r || region == ParallelPlan::kMixed) take(static_cast<std::uint32_t>(place), two_values);
    }
  };
  if (arrays.values_per_node_draw == 2)
    takeAll(std::true_type{});
  else
    takeAll(std::false_type{});
  out.count = count_kept;
  if (!kEveryPlace && count_places > 0) out.first_border = static_cast<std::uint64_t>(window_first) + places[0];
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
  const std::int32_t region_first = plan.firstNode(r);
  const std::uint32_t region_size = static_cast<std::uint32_t>(plan.firstNode(r + 1) - region_first);
  // own.last_time holds region_size times (prepare); those from earlier
  // burn-ins lie before base: no link is made to them.
  const std::uint8_t* codes = plan.codes();
  PaddedCounter* horizon = buffers.horizon.get();
  const std::uint64_t no_step_found = kNoStepFound | base;
  const bool one_sided = plan.hasOneSidedReaders();
  {
    // Until their steps are found, the region's border nodes have none
    // before its horizon.
    const std::int32_t region_end = plan.firstNode(r + 1);
    const auto mark = [&](std::int32_t from, std::int32_t to) {
      for (std::int32_t i = from; i < to; ++i)
        if (plan.atBorder(i)) next_step[i].store(no_step_found, std::memory_order_relaxed);
    };
    if (plan.innerFirst(r) < plan.innerEnd(r)) {
      mark(region_first, plan.innerFirst(r));
      mark(plan.innerEnd(r), region_end);
    } else {
      mark(region_first, region_end);
    }
  }
  std::vector<std::uint64_t>& border_times = own.border_times;
  std::uint64_t changed = 0;
  // Tests see every move with its time; production needs only the border
  // steps' times.
  constexpr bool kEveryPlace = !std::is_same_v<std::decay_t<Observe>, IgnoreTimedMoves>;

  // Window w's region bytes are marked while window w - 2 runs, and its
  // steps found while window w - 1 runs; a window's bytes take the place
  // of those of the window three before, which every thread must have
  // found its steps in by then.
  const auto findSteps = [&](std::int64_t w) {
    waitOrLeave(buffers, own.waited,
                [&] { return allReached(buffers.marked.get(), threads, static_cast<std::uint64_t>(w + 1)); });
    findRegionSteps<kEveryPlace>(a, plan, buffers, own, own.windows[w & 1], first_state, base, steps, window_steps, w,
                                 r);
    // Release: this thread is done with the window's bytes.
    buffers.found[r].value.store(static_cast<std::uint64_t>(w + 1), std::memory_order_release);
  };
  const auto markWindow = [&](std::int64_t w) {
    if (w >= 3)
      waitOrLeave(buffers, own.waited,
                  [&] { return allReached(buffers.found.get(), threads, static_cast<std::uint64_t>(w - 2)); });
    markSteps(plan, buffers, first_state, steps, window_steps, w, r);
    // Release: the slice's bytes go with it.
    buffers.marked[r].value.store(static_cast<std::uint64_t>(w + 1), std::memory_order_release);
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
          if (static_cast<std::uint32_t>(j - region_first) < region_size) return;
          // Acquire: the label of j's earlier steps, or of region q's
          // earlier border steps.
          const int q = codes[j];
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
    buffers.marked[t].value.store(0, std::memory_order_relaxed);
    buffers.found[t].value.store(0, std::memory_order_relaxed);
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
