// The Potts step on flat arrays: one move of the Metropolis chain on a
// PottsMRF, with its pair factors from one of the sources of PairFactors and
// its node from NodeDraw, and the steps of a burn-in with their values read
// from the source in blocks.
//
// Both make the moves of Metropolis::referenceStep with the same values, bit
// for bit: the same proposal rows, products and ratio (pottsMove says how
// it gets them without branches).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/random_source.h"
#include "inference/step/pair_factors.h"
#include "inference/step/potts_arrays.h"
#include "inference/step/prefetch_schedule.h"
#include "inference/step/step_blocks.h"

namespace potts {

// 1.0 / (k - 1.0) for the common label counts, the same doubles as the
// division; and the running sums of a proposal row: sums(k)[m] is m shares
// added one after another, as a step's scan of the row adds them (its 0.0
// changes no sum).
struct ProposalShares {
  static constexpr std::int32_t kCount = 64;
  double share[kCount];
  double sum[kCount][kCount];
  ProposalShares() {
    for (std::int32_t k = 0; k < kCount; ++k) {
      share[k] = 1.0 / (static_cast<double>(k) - 1.0);
      sum[k][0] = 0.0;
      for (std::int32_t m = 1; m < kCount; ++m) sum[k][m] = m < k ? sum[k][m - 1] + share[k] : 0.0;
    }
  }
  double operator()(std::int32_t k) const {
    return k < kCount ? share[k] : 1.0 / (static_cast<double>(k) - 1.0);
  }
};
extern const ProposalShares kProposalShares;

// The pair term of entry e, whose neighbour has label b, in the products
// num (for the proposed label d) and den (for the current label c): its
// factor where the labels differ, 1.0 where they are equal.
template <class Factors>
inline void multiplyByEntry(const Factors& factors, std::size_t e, std::int32_t b, std::int32_t d, std::int32_t c,
                            double& num, double& den) {
  // An entry whose labels equal both d and c multiplies both by 1.0.
  if constexpr (Factors::kCostly) {
    if (d == b && c == b) return;
  }
  const double pick[2] = {1.0, factors(e)};
  num = num * pick[d != b];
  den = den * pick[c != b];
}

// Whether a move whose products are num and den is accepted for the
// acceptance draw of `value`: a ratio of 1 or more, infinity and NaN all
// give 1.0.
inline bool acceptsMove(double num, double den, std::int32_t value) {
  const double r = num / den;
  const double acceptance = 1.0 > r ? r : 1.0;
  return acceptance >= drawFromValue(value);
}

// 1 when a move from c to the proposed d that is `accepted` changes the
// label, else 0. A proposal of the label itself is always accepted (its
// ratio is 1), so this needs no test of the label chosen: with one, a
// compiler turns the choice of the label into a branch on the acceptance,
// which no predictor can guess.
inline std::uint64_t changesLabel(bool accepted, std::int32_t d, std::int32_t c) {
  return static_cast<std::uint64_t>(static_cast<std::int32_t>(accepted) - static_cast<std::int32_t>(d == c));
}

// One Potts step on the values at `values` (node, then value, then
// acceptance): the move of referenceStep, with the pair factors from
// `factors` and the node from the table. Written without branches on the
// labels, which no predictor can guess:
// - the value draw: the running sums of the proposal row never decrease
//   (its entries are not negative), so the first index whose sum exceeds
//   the draw is the number of sums that do not, when that is below k, and
//   the scan's fall-through to 0 otherwise;
// - a product with 1.0 leaves a double as it is, so every neighbour
//   multiplies num and den by its factor or by 1.0, as the labels say;
// - the label is written either way, with d or with c.
// Adds 1 to `changed` when the move changes the label.
template <class Factors>
inline Move pottsMove(const PottsArrays& a, const Factors& factors, const std::int32_t* values,
                      std::uint64_t& changed) {
  const std::int32_t i = (*a.node_draw)(values);
  values += a.values_per_node_draw;

  const std::int32_t c = a.labels[i];
  std::size_t row, local_row;
  std::int32_t k;
  if (a.values_per_node != 0) {
    row = local_row = static_cast<std::size_t>(i) * a.values_per_node;
    k = static_cast<std::int32_t>(a.values_per_node);
  } else {
    row = a.value_offsets[i];
    local_row = a.local_offsets[i];
    k = static_cast<std::int32_t>(a.value_offsets[i + 1] - row);
  }
  if (c < 0 || c >= k) return {i, c};
  double* proposal = a.proposals + row;
  const double share = kProposalShares(k);
  for (std::int32_t v = 0; v < k; ++v) proposal[v] = share;
  proposal[c] = 0.0;
  const double u = drawFromValue(values[0]);
  double sum = 0.0;
  std::int32_t not_above = 0;
  for (std::int32_t v = 0; v < k; ++v) {
    sum += proposal[v];
    not_above += !(sum > u);
  }
  const std::int32_t d = not_above < k ? not_above : 0;

  const double* potentials = a.local + local_row;
  double num = potentials[d];
  double den = potentials[c];
  const std::size_t first = a.adj_offsets[i];
  const std::size_t end = a.adj_offsets[i + 1];
  for (std::size_t e = first; e < end; ++e)
    multiplyByEntry(factors, e, a.labels[a.neighbours[e]], d, c, num, den);
  const bool accepted = acceptsMove(num, den, values[1]);
  const std::int32_t label = accepted ? d : c;
  a.labels[i] = label;
  changed += changesLabel(accepted, d, c);
  return {i, label};
}

// `steps` Potts steps, their values taken from `source` into `block` (room
// for kBlockSteps steps' values); with `prefetching`, the data of coming
// steps are fetched ahead (prefetch_schedule.h). Every move goes to
// `observe`. Returns how many steps changed a label.
template <class Factors, class Observe = IgnoreMoves>
std::uint64_t runBlocks(const PottsArrays& arrays, const Factors& factors, std::int64_t steps,
                        RandomSource& source, std::vector<std::int32_t>& block, bool prefetching,
                        Observe&& observe = {}) {
  const PairData pair_data = factors.perEntry();
  std::uint64_t changed = 0;
  runInBlocks(steps, valuesPerStep(arrays.values_per_node_draw), kTableAhead + 1, source, block,
              [&](const std::int32_t* values, std::size_t available) {
                if (prefetching) prefetchComing(arrays, pair_data, values, available);
                observe(pottsMove(arrays, factors, values, changed));
              });
  return changed;
}

}  // namespace potts
