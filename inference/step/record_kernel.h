// The Potts step on node records: the move of Metropolis::referenceStep,
// bit for bit, with the chain's labels in compact cells and the node's data
// in its NodeRecords record, and the steps of a burn-in with the records and
// labels of coming steps fetched ahead.
//
// A label cell holds the node's label in its low byte and, in its high
// byte, 1 + the label the node had when it was last stepped (0 before its
// first step): the proposal row of that step had its 0 there, so the
// sampler's value_probs can be brought up to date from the cells on
// reading, and the step writes no proposal row. Cells serve models whose
// nodes have at most kMaxCellValues values and whose labels lie in
// 0 .. kMaxCellLabel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "inference/step/node_draw.h"
#include "inference/step/node_records.h"
#include "inference/step/pair_factors.h"
#include "inference/step/potts_kernel.h"
#include "inference/step/prefetch.h"
#include "inference/step/prefetch_schedule.h"
#include "inference/step/step_blocks.h"

namespace potts {

using LabelCell = std::uint16_t;
constexpr std::int32_t kMaxCellValues = 255;
constexpr std::int32_t kMaxCellLabel = 254;

inline std::int32_t cellLabel(LabelCell cell) { return cell & 0xFF; }
// The label before the node's last step, or -1 before its first.
inline std::int32_t cellProposedFrom(LabelCell cell) { return (cell >> 8) - 1; }
inline LabelCell makeCell(std::int32_t label, std::int32_t proposed_from) {
  return static_cast<LabelCell>(label | (proposed_from + 1) << 8);
}

// What a record step reads and writes.
struct RecordArrays {
  NodeDraw::Lookup node_draw;
  std::int32_t values_per_node_draw;
  LabelCell* cells;
  const unsigned char* records;
  std::size_t stride;
  std::int32_t slots;
  std::size_t classes_at;
  std::size_t potentials_at;
  // The adjacency's neighbours, for the lists longer than the slots, and the
  // model's potentials, where the records hold none at its temperature.
  const std::int32_t* neighbours;
  const std::size_t* adj_offsets;
  const double* local;
  // Where the records and cells lie in an order of their own
  // (NodeRecords::renumber): each node's place. A step's node, drawn by
  // number, and the adjacency's neighbours are looked up in it; the
  // records' slots and the moves name places.
  const std::int32_t* places = nullptr;
};

// Where the cell and the record of node `node` lie.
POTTS_ALWAYS_INLINE std::int32_t placeOf(const RecordArrays& a, std::int32_t node) {
  return a.places != nullptr ? a.places[node] : node;
}

// The place of the node that a step draws from its first values.
POTTS_ALWAYS_INLINE std::int32_t drawPlace(const RecordArrays& a, const std::int32_t* values) {
  return placeOf(a, a.node_draw(values));
}

// Where a step finds its node's potentials: in the record, or in the model.
enum class PotentialsIn { kRecords, kModel };

// Slot counts that the steps are compiled for, so that the loop over the
// slots unrolls: the 4-neighbour grid, the 6-neighbour volume, and the most
// a record holds. kAnySlots reads the count from the arrays.
constexpr std::int32_t kAnySlots = 0;

// The value proposed from label c of k for the draw u: the first whose
// running sum of the proposal row (share everywhere but 0.0 at c) exceeds
// u; the scan's fall-through to 0 where none does. The sums that do not
// exceed u are counted without a branch on the labels (pottsMove says why).
// Up to c the row's sums are those of 1, 2, ... shares, from c on those of
// c, c + 1, ... shares, so with m the number of sums of 1 .. k - 1 shares
// not above u, the count is m + 1 where m >= c and m below it.
POTTS_ALWAYS_INLINE std::int32_t proposedValue(std::int32_t k, std::int32_t c, double u) {
  std::int32_t not_above;
  if (k < ProposalShares::kCount) {
    // The sums grow with the shares, so m is where u lies among them: near
    // u * (k - 1), and found exactly by comparing with the sums beside it
    // (the loops rarely turn, so they predict well). With two or three
    // values the comparisons themselves are fewer.
    const double* sums = kProposalShares.sum[k];
    std::int32_t m = 0;
    if (k <= 3) {
      for (std::int32_t shares = 1; shares < k; ++shares) m += !(sums[shares] > u);
    } else {
      m = static_cast<std::int32_t>(u * static_cast<double>(k - 1));
      m = m < k - 1 ? m : k - 1;
      while (m < k - 1 && !(sums[m + 1] > u)) ++m;
      while (m > 0 && sums[m] > u) --m;
    }
    not_above = m + (m >= c);
  } else {
    const double entry[2] = {0.0, kProposalShares(k)};
    double sum = 0.0;
    not_above = 0;
    for (std::int32_t v = 0; v < k; ++v) {
      sum += entry[v != c];
      not_above += !(sum > u);
    }
  }
  return not_above < k ? not_above : 0;
}

// The step of the node at place i, drawn already, on the values after the
// node's; returns the move (naming the place). With kCountChanges, adds 1 to `changed` when the move
// changes the label.
template <PotentialsIn kPotentials, std::int32_t kSlots, bool kCountChanges, class Factors>
inline Move recordMoveOf(const RecordArrays& a, const Factors& factors, std::int32_t i,
                         const std::int32_t* values, std::uint64_t& changed) {
  const std::int32_t slots = kSlots != kAnySlots ? kSlots : a.slots;
  const unsigned char* record = a.records + static_cast<std::size_t>(i) * a.stride;
  RecordHeader header;
  std::memcpy(&header, record, sizeof header);
  const std::int32_t c = cellLabel(a.cells[i]);
  const std::int32_t k = static_cast<std::int32_t>(header.values);
  if (c >= k) return {i, c};

  const std::int32_t d = proposedValue(k, c, drawFromValue(values[0]));

  const double* potentials = kPotentials == PotentialsIn::kRecords
                                 ? reinterpret_cast<const double*>(record + a.potentials_at)
                                 : a.local + header.local_row;
  double num = potentials[d];
  double den = potentials[c];
  const std::int32_t degree = header.degree != kLongList
                                  ? header.degree
                                  : static_cast<std::int32_t>(a.adj_offsets[i + 1] - a.adj_offsets[i]);
  const auto* slot = reinterpret_cast<const std::int32_t*>(record + sizeof(RecordHeader));
  const std::size_t first = header.first_entry;
  for (std::int32_t p = 0; p < slots; ++p) {
    const std::int32_t b = cellLabel(a.cells[slot[p]]);
    const bool listed = p < degree;
    double factor;
    if constexpr (std::is_same_v<Factors, UniformFactor>) {
      factor = factors.factor;
    } else if constexpr (std::is_same_v<Factors, ClassFactors>) {
      factor = factors.factors[reinterpret_cast<const std::uint16_t*>(record + a.classes_at)[p]];
    } else {
      // Per entry: read only within the list. An exp is taken only for an
      // entry whose labels differ from d or c.
      if (!listed) continue;
      if constexpr (Factors::kCostly) {
        if (d == b && c == b) continue;
      }
      factor = factors(first + static_cast<std::size_t>(p));
    }
    // A slot past the list multiplies both by 1.0.
    const double pick[2] = {1.0, factor};
    num = num * pick[(d != b) & listed];
    den = den * pick[(c != b) & listed];
  }
  for (std::int32_t p = slots; p < degree; ++p) {
    const std::size_t e = first + static_cast<std::size_t>(p);
    multiplyByEntry(factors, e, cellLabel(a.cells[placeOf(a, a.neighbours[e])]), d, c, num, den);
  }
  const bool accepted = acceptsMove(num, den, values[1]);
  const std::int32_t label = accepted ? d : c;
  a.cells[i] = makeCell(label, c);
  if constexpr (kCountChanges) changed += changesLabel(accepted, d, c);
  return {i, label};
}

// One step on the values at `values`, its node drawn from the first; returns the move.
template <PotentialsIn kPotentials, std::int32_t kSlots, bool kCountChanges, class Factors>
inline Move recordMove(const RecordArrays& a, const Factors& factors, const std::int32_t* values,
                       std::uint64_t& changed) {
  return recordMoveOf<kPotentials, kSlots, kCountChanges>(a, factors, drawPlace(a, values),
                                                          values + a.values_per_node_draw, changed);
}

// How many steps ahead a coming step's record is fetched, and (once it has
// arrived) its neighbours' labels, its own label and what it reads outside
// the record. A step of a large model takes a fraction of a miss to memory,
// so the distances are long; the block keeps them in view.
// On a 10^6-node grid, 32 to 64 steps for the records and 8 to 24 for the
// labels measured the same; 40 and 12 were slower.
constexpr std::size_t kRecordsAhead = 48;
// Below this many bytes of records a step's data stay in the caches, and
// prefetching costs more than it saves: on 4-neighbour grids it breaks even
// at 10^4 nodes of 2 labels (640 KB) and gains 1.15 times at 4096 nodes of 8
// (512 KB); from 16384 nodes of 2 labels on it gains 1.1 to 2 times.
constexpr std::size_t kPrefetchFromRecordBytes = std::size_t{512} << 10;
constexpr std::size_t kRecordLabelsAhead = 16;
static_assert(kRecordsAhead < kBlockSteps / 2, "the block must hold the steps looked ahead at");

// The record of a coming step's node ...
inline void prefetchRecord(const RecordArrays& a, std::int32_t node) {
  const unsigned char* record = a.records + static_cast<std::size_t>(node) * a.stride;
  for (std::size_t line = 0; line < a.stride && line < 2 * kCacheLineBytes; line += kCacheLineBytes)
    prefetch(record + line);
}

// ... and, once it has arrived, the labels and whatever else the step reads.
template <PotentialsIn kPotentials, std::int32_t kSlots, class Factors>
inline void prefetchAroundRecord(const RecordArrays& a, const Factors& factors, std::int32_t node) {
  const unsigned char* record = a.records + static_cast<std::size_t>(node) * a.stride;
  RecordHeader header;
  std::memcpy(&header, record, sizeof header);
  prefetch(a.cells + node);
  // Every slot: those past the list hold the node itself.
  const std::int32_t slots = kSlots != kAnySlots ? kSlots : a.slots;
  const auto* slot = reinterpret_cast<const std::int32_t*>(record + sizeof(RecordHeader));
  for (std::int32_t p = 0; p < slots; ++p) prefetch(a.cells + slot[p]);
  if constexpr (kPotentials == PotentialsIn::kModel) prefetchSpan(a.local + header.local_row, header.values);
  const PairData pair_data = factors.perEntry();
  // A longer list than kLongList is read as it comes past its first lines.
  const std::size_t degree = header.degree;
  if (pair_data.doubles != nullptr) prefetchSpan(pair_data.doubles + header.first_entry, degree);
  if (degree > static_cast<std::size_t>(a.slots)) {
    prefetchSpan(a.neighbours + header.first_entry + a.slots, degree - a.slots);
    if (pair_data.classes != nullptr) prefetchSpan(pair_data.classes + header.first_entry + a.slots, degree - a.slots);
  }
}

// The nodes of the steps looked ahead at, each drawn once, when its step is
// kRecordsAhead away (or at the start, for the steps nearer than that).
constexpr std::size_t kComingNodes = 64;
static_assert(kRecordsAhead < kComingNodes, "the ring must hold the steps looked ahead at");

template <PotentialsIn kPotentials, std::int32_t kSlots, bool kCountChanges, class Factors, class Observe>
std::uint64_t runRecordBlocksOf(const RecordArrays& arrays_given, const Factors& factors_given, std::int64_t steps,
                                RandomSource& source, std::vector<std::int32_t>& block, bool prefetching,
                                Observe&& observe) {
  // Copies that no call can change, which the loop keeps in registers;
  // the source's fill could otherwise have changed what the references see.
  const RecordArrays arrays = arrays_given;
  const Factors factors = factors_given;
  const std::size_t per_step = valuesPerStep(arrays.values_per_node_draw);
  // A local that no call can see, so that it stays in a register.
  std::uint64_t changed = 0;
  if (prefetching) {
    std::int32_t coming[kComingNodes];
    std::size_t step = 0;
    runInBlocks(steps, per_step, kRecordsAhead + 1, source, block,
                [&](const std::int32_t* values, std::size_t available) {
                  if (step == 0) {
                    const std::size_t nearer = std::min(available, kRecordsAhead);
                    for (std::size_t s = 0; s < nearer; ++s) coming[s] = drawPlace(arrays, values + s * per_step);
                  }
                  if (available > kRecordsAhead) {
                    const std::int32_t far = drawPlace(arrays, values + kRecordsAhead * per_step);
                    coming[(step + kRecordsAhead) % kComingNodes] = far;
                    prefetchRecord(arrays, far);
                  }
                  if (available > kRecordLabelsAhead)
                    prefetchAroundRecord<kPotentials, kSlots>(arrays, factors,
                                                      coming[(step + kRecordLabelsAhead) % kComingNodes]);
                  const std::int32_t node = coming[step % kComingNodes];
                  ++step;
                  observe(recordMoveOf<kPotentials, kSlots, kCountChanges>(
                      arrays, factors, node, values + arrays.values_per_node_draw, changed));
                });
  } else {
    runInBlocks(steps, per_step, 1, source, block, [&](const std::int32_t* values, std::size_t) {
      observe(recordMove<kPotentials, kSlots, kCountChanges>(arrays, factors, values, changed));
    });
  }
  return changed;
}

// `steps` record steps, their values taken from `source` into `block`; with
// `prefetching`, the data of coming steps are fetched ahead. Every move goes
// to `observe`. Returns how many steps changed a label when
// `count_changes`, else 0: the count costs the step in the caches some 15
// per cent (an add and a register the loop is short of).
template <PotentialsIn kPotentials, class Factors, class Observe = IgnoreMoves>
std::uint64_t runRecordBlocks(const RecordArrays& arrays, const Factors& factors, std::int64_t steps, RandomSource& source,
                              std::vector<std::int32_t>& block, bool prefetching, bool count_changes,
                              Observe&& observe = {}) {
  const auto run = [&](auto slots, auto counting) {
    return runRecordBlocksOf<kPotentials, decltype(slots)::value, decltype(counting)::value>(
        arrays, factors, steps, source, block, prefetching, observe);
  };
  const auto withSlots = [&](auto counting) {
    switch (arrays.slots) {
      case 4: return run(std::integral_constant<std::int32_t, 4>{}, counting);
      case 6: return run(std::integral_constant<std::int32_t, 6>{}, counting);
      case 8: return run(std::integral_constant<std::int32_t, 8>{}, counting);
      default: return run(std::integral_constant<std::int32_t, kAnySlots>{}, counting);
    }
  };
  return count_changes ? withSlots(std::true_type{}) : withSlots(std::false_type{});
}

}  // namespace potts
