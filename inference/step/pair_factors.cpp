#include "inference/step/pair_factors.h"

#include <algorithm>
#include <cstring>

#include "common/shared_ranges.h"

namespace potts {

namespace {

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Numbers the distinct weights (by their bits: equal bits, equal factors)
// in `classes`, one per entry, and lists them in `weights`. Leaves both
// empty when there are more than kMaxWeightClasses, or so many that a
// factor per entry takes less memory.
void classifyWeights(const double* lambda, std::size_t entries, std::vector<std::uint16_t>& classes,
                     std::vector<double>& weights) {
  // Open addressing on the weights' bits, at most half full: it doubles as
  // classes come, so that it stays small when they are few.
  constexpr std::uint16_t kFree = 0xFFFF;
  static_assert(PairFactors::kMaxWeightClasses <= kFree, "a class number must not mark a free slot");
  std::vector<std::uint16_t> slots;
  int shift = 64;
  const auto slotOf = [&](double weight) {
    std::uint64_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    std::size_t slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift);
    while (slots[slot] != kFree && !sameDouble(weights[slots[slot]], weight))
      slot = (slot + 1) & (slots.size() - 1);
    return slot;
  };
  const auto grow = [&](std::size_t capacity) {
    slots.assign(capacity, kFree);
    shift = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift;
    for (std::size_t c = 0; c < weights.size(); ++c) slots[slotOf(weights[c])] = static_cast<std::uint16_t>(c);
  };
  weights.clear();
  grow(64);
  classes.resize(entries);
  for (std::size_t e = 0; e < entries; ++e) {
    std::size_t slot = slotOf(lambda[e]);
    if (slots[slot] == kFree) {
      if (weights.size() == PairFactors::kMaxWeightClasses) {
        std::vector<std::uint16_t>().swap(classes);
        std::vector<double>().swap(weights);
        return;
      }
      slots[slot] = static_cast<std::uint16_t>(weights.size());
      weights.push_back(lambda[e]);
      if (2 * weights.size() > slots.size()) {
        grow(2 * slots.size());
        slot = slotOf(lambda[e]);
      }
    }
    classes[e] = slots[slot];
  }
  weights.shrink_to_fit();
  // Classes that would take more memory than a factor per entry do not pay.
  const std::size_t class_bytes = entries * sizeof(std::uint16_t) + 2 * weights.size() * sizeof(double);
  if (class_bytes >= entries * sizeof(double)) {
    std::vector<std::uint16_t>().swap(classes);
    std::vector<double>().swap(weights);
  }
}

}  // namespace

PairFactors::PairFactors(const double* weights, std::size_t entries, std::int32_t num_nodes)
    : weights_(weights),
      entries_(entries),
      num_nodes_(num_nodes),
      uniform_weights_(std::all_of(weights, weights + entries,
                                   [&](double w) { return sameDouble(w, weights[0]); })) {}

PairFactors::Kind PairFactors::prepare(double temperature, std::int64_t steps, std::int64_t stage_steps,
                                       ThreadTeam* team) {
  if (!factors_valid_ || !sameDouble(temperature, factors_T_)) {
    factors_valid_ = true;
    factors_T_ = temperature;
    steps_at_T_ = 0;
    table_at_T_ = false;
    if (uniform_weights_ && entries_ > 0) uniform_factor_ = DirectFactors{weights_, temperature}(0);
  }
  steps_at_T_ += steps;

  if (uniform_weights_) return Kind::kUniform;
  if (!table_at_T_ && entries_ > 0 && std::max(steps_at_T_, stage_steps) >= kSweepsToRepayTable * num_nodes_) {
    table_at_T_ = true;
    if (!weights_classified_) {
      weights_classified_ = true;
      classifyWeights(weights_, entries_, weight_classes_, class_weights_);
    }
    if (!weight_classes_.empty()) {
      class_factors_.resize(class_weights_.size());
      const DirectFactors of_classes{class_weights_.data(), temperature};
      shareOut(team, class_factors_.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) class_factors_[c] = of_classes(c);
      });
    } else {
      entry_factors_.resize(entries_);
      const DirectFactors of_entries{weights_, temperature};
      double* factors = entry_factors_.data();
      shareOut(team, entries_, [&](std::size_t begin, std::size_t end) {
        for (std::size_t e = begin; e < end; ++e) factors[e] = of_entries(e);
      });
    }
  }
  if (!table_at_T_) return Kind::kDirect;
  return weight_classes_.empty() ? Kind::kEntries : Kind::kClasses;
}

}  // namespace potts
