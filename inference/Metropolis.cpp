#include "inference/Metropolis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "inference/node_draw.h"
#include "inference/prefetch.h"

namespace potts {

// The flat arrays that a Potts step reads and writes, fetched once per
// burn-in rather than through the tables' views at every step.
struct PottsArrays {
  std::int32_t num_nodes;
  const NodeDraw* node_draw;
  std::int32_t values_per_node_draw;
  std::int32_t* labels;
  const std::size_t* adj_offsets;
  const std::int32_t* neighbours;
  const std::size_t* value_offsets;
  double* proposals;
  const std::size_t* local_offsets;
  const double* local;
  // k when every node has k values, in rows laid out one after another in
  // both value tables: row i then starts at i * k, no offset to read.
  std::size_t values_per_node;
};

namespace {

// The linear scan of sampleIndex for a given draw.
std::int32_t scanIndex(const double* probs, std::int32_t count, double u) {
  double sum = 0.0;
  for (std::int32_t n = 0; n < count; ++n) {
    sum += probs[n];
    if (sum > u) return n;
  }
  return 0;
}

// A single 15-bit generator value tells apart only 32768 nodes, so on a
// larger model most nodes would never be resampled and would keep their
// random start (and at exactly 32768 nodes the last one, see
// kSingleValueNodeDrawLimit). From 32768 nodes on, the node comes from two
// values, a then b: node floor((a * 32768 + b) * num_nodes / 2^30), exact in
// 64-bit integers, which reaches every node of a model of up to 2^30 nodes,
// the first (a = b = 0) and the last (a = b = 32767) included.
inline std::int32_t nodeFromTwoValues(std::int32_t a, std::int32_t b, std::int32_t num_nodes) {
  const std::uint64_t combined = (static_cast<std::uint64_t>(a) << 15) | static_cast<std::uint64_t>(b);
  return static_cast<std::int32_t>((combined * static_cast<std::uint64_t>(num_nodes)) >> 30);
}

// The proposal of a move from label c: uniform over the other values.
void writeProposal(RowView<double> proposal, std::int32_t c) {
  std::fill(proposal.begin(), proposal.end(), 1.0 / (static_cast<double>(proposal.size()) - 1.0));
  proposal[c] = 0.0;
}

// Values drawn from the source as the step asks for them.
struct SourceDraws {
  RandomSource& source;
  std::int32_t next() { return source.next(); }
};

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The pair factors of a step on a PottsMRF, for an entry whose labels
// differ: exp(-(lambda[i][k] / T)), the expression of pairPotential, here
// computed as the step needs it ...
struct DirectFactors {
  const double* weights;
  double temperature;
  double operator()(std::size_t entry) const { return std::exp(-(weights[entry] / temperature)); }
};
// ... the one factor of a uniform weight ...
struct UniformFactor {
  double factor;
  double operator()(std::size_t) const { return factor; }
};
// ... read off a table of the factors of the distinct weights, through
// each entry's weight class ...
struct ClassFactors {
  const std::uint16_t* classes;
  const double* factors;
  double operator()(std::size_t entry) const { return factors[classes[entry]]; }
};
// ... or read off the table of one factor per adjacency entry.
struct EntryFactors {
  const double* factors;
  double operator()(std::size_t entry) const { return factors[entry]; }
};

// The most distinct weights that get classes; with more, every entry gets
// its own factor. A class number fits 16 bits, and 0xFFFF marks a free
// slot of the hash table below.
constexpr std::size_t kMaxWeightClasses = 0xFFFF;

// Numbers the distinct weights (by their bits: equal bits, equal factors)
// in `classes`, one per entry, and lists them in `weights`. Leaves both
// empty when there are more than kMaxWeightClasses, or so many that a
// factor per entry takes less memory.
void classifyWeights(const double* lambda, std::size_t entries, std::vector<std::uint16_t>& classes,
                     std::vector<double>& weights) {
  // Open addressing on the weights' bits, at most half full: it doubles as
  // classes come, so that it stays small when they are few.
  constexpr std::uint16_t kFree = 0xFFFF;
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
      if (weights.size() == kMaxWeightClasses) {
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

// Steps whose values are taken from the source at a time. The block is
// topped up before it runs short of the steps that are looked ahead at.
constexpr std::size_t kBlockSteps = 256;

// A table of factors costs up to one exp per adjacency entry and saves about
// one per neighbour per step: it repays itself after about a sweep (as many
// steps as nodes) at one temperature. Fewer steps use the direct factors.
constexpr std::int64_t kSweepsToRepayTable = 1;


// 1.0 / (k - 1.0) for the common label counts, the same doubles as the division.
struct ProposalShares {
  static constexpr std::int32_t kCount = 64;
  double share[kCount];
  ProposalShares() {
    for (std::int32_t k = 0; k < kCount; ++k) share[k] = 1.0 / (static_cast<double>(k) - 1.0);
  }
  double operator()(std::int32_t k) const {
    return k < kCount ? share[k] : 1.0 / (static_cast<double>(k) - 1.0);
  }
};
const ProposalShares proposal_shares;


// Whether the factor source costs enough per call (an exp) that it is
// only asked for entries whose labels differ.
template <class Factors>
constexpr bool kCostlyFactors = false;
template <>
constexpr bool kCostlyFactors<DirectFactors> = true;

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
template <class Factors>
inline void pottsMove(const PottsArrays& a, const Factors& factors, const std::int32_t* values) {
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
  if (c < 0 || c >= k) return;
  double* proposal = a.proposals + row;
  const double share = proposal_shares(k);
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
  for (std::size_t e = first; e < end; ++e) {
    const std::int32_t b = a.labels[a.neighbours[e]];
    if constexpr (kCostlyFactors<Factors>) {
      if (d == b && c == b) continue;
    }
    const double pick[2] = {1.0, factors(e)};
    num = num * pick[d != b];
    den = den * pick[c != b];
  }
  const double r = num / den;
  const double acceptance = 1.0 > r ? r : 1.0;
  const bool accepted = acceptance >= drawFromValue(values[1]);
  a.labels[i] = accepted ? d : c;
}

}  // namespace

Metropolis::Metropolis(MRF* mrf, const Labelling& initial, RandomSource& source)
    : MonteCarlo(mrf, initial),
      prefetching(mrf->num_nodes >= kPrefetchFromNodes),
      source(source),
      potts_(dynamic_cast<const PottsMRF*>(mrf)),
      node_draw_(node_probs.data(), mrf->num_nodes) {
  const std::int32_t num_nodes = mrf->num_nodes;
  draws_per_step_ = num_nodes <= 0 ? 0 : num_nodes > kSingleValueNodeDrawLimit ? 4 : 3;
  if (num_nodes < 1) return;
  block_.resize(kBlockSteps * static_cast<std::size_t>(draws_per_step_));

  // The factors are looked up by the adjacency's entry numbers.
  if (potts_ != nullptr && potts_->lambda && potts_->adj->offsets() &&
      *potts_->lambda.offsets() == *potts_->adj->offsets()) {
    const double* weights = potts_->lambda.data();
    const std::size_t entries = potts_->lambda.numEntries();
    uniform_weights_ = std::all_of(weights, weights + entries,
                                   [&](double w) { return sameDouble(w, weights[0]); });
  } else {
    potts_ = nullptr;  // no weights to tabulate: the model's own pair terms
  }
  const std::size_t k = static_cast<std::size_t>(std::max(mrf->num_values[0], 0));
  const RowOffsets& value_offsets = *value_probs.offsets();
  bool same_count = k > 0 && mrf->local && *mrf->local.offsets() == value_offsets;
  for (std::size_t i = 0; same_count && i < value_offsets.size(); ++i)
    same_count = value_offsets[i] == i * k;
  values_per_node_ = same_count ? k : 0;

}

Metropolis::~Metropolis() = default;

std::int32_t Metropolis::sampleIndex(RandomSource& source, const double* probs, std::int32_t count) {
  const double u = source.uniformDraw();
  return scanIndex(probs, count, u);
}

void Metropolis::getState(Labelling& out) const { out.assign(state.begin(), state.end()); }

// The Potts model only while mrf still points at it.
const PottsMRF* Metropolis::pottsModel() const {
  return potts_ != nullptr && static_cast<const MRF*>(potts_) == mrf ? potts_ : nullptr;
}

void Metropolis::step() {
  if (mrf->num_nodes <= 0) return;
  if (const PottsMRF* model = pottsModel()) {
    std::int32_t values[4];
    source.fill(values, static_cast<std::size_t>(draws_per_step_));
    pottsMove(pottsArrays(*model), DirectFactors{model->lambda.data(), model->temperature}, values);
    return;
  }
  SourceDraws draws{source};
  move(*mrf, draws);
}

PottsArrays Metropolis::pottsArrays(const PottsMRF& model) {
  return {model.num_nodes,
          &node_draw_,
          node_draw_.valuesPerDraw(),
          state.data(),
          model.adj->offsets()->data(),
          model.adj->data(),
          value_probs.offsets()->data(),
          value_probs.data(),
          model.local.offsets()->data(),
          model.local.data(),
          values_per_node_};
}

void Metropolis::burnIn() {
  if (burning_time <= 0 || mrf->num_nodes <= 0) return;
  const PottsMRF* model = pottsModel();
  if (model == nullptr) {
    // Another model's pair terms are code of its own, which might draw
    // from the same source: its steps draw as they go.
    MonteCarlo::burnIn();
    return;
  }

  const double T = model->temperature;
  if (!factors_valid_ || !sameDouble(T, factors_T_)) {
    factors_valid_ = true;
    factors_T_ = T;
    steps_at_T_ = 0;
    table_at_T_ = false;
    if (uniform_weights_ && model->lambda.numEntries() > 0)
      uniform_factor_ = DirectFactors{model->lambda.data(), T}(0);
  }
  steps_at_T_ += burning_time;

  const DirectFactors direct{model->lambda.data(), T};
  if (uniform_weights_) return runBlocks(*model, UniformFactor{uniform_factor_}, burning_time);
  const std::size_t entries = model->lambda.numEntries();
  if (!table_at_T_ && entries > 0 && steps_at_T_ >= kSweepsToRepayTable * model->num_nodes) {
    table_at_T_ = true;
    if (!weights_classified_) {
      weights_classified_ = true;
      classifyWeights(model->lambda.data(), entries, weight_classes_, class_weights_);
    }
    if (!weight_classes_.empty()) {
      class_factors_.resize(class_weights_.size());
      for (std::size_t c = 0; c < class_weights_.size(); ++c)
        class_factors_[c] = DirectFactors{class_weights_.data(), T}(c);
    } else {
      entry_factors_.resize(entries);
      for (std::size_t e = 0; e < entries; ++e) entry_factors_[e] = direct(e);
    }
  }
  if (!table_at_T_) return runBlocks(*model, direct, burning_time);
  if (!weight_classes_.empty())
    return runBlocks(*model, ClassFactors{weight_classes_.data(), class_factors_.data()}, burning_time);
  runBlocks(*model, EntryFactors{entry_factors_.data()}, burning_time);
}

template <class Factors>
void Metropolis::runBlocks(const PottsMRF& model, const Factors& factors, std::int64_t steps) {
  const std::size_t per_step = static_cast<std::size_t>(draws_per_step_);
  const std::size_t look_ahead = (kTableAhead + 1) * per_step;
  std::int32_t* block = block_.data();
  const std::size_t capacity = block_.size();
  // Values not yet taken from the source, and those in the block not yet used.
  std::uint64_t to_draw = static_cast<std::uint64_t>(steps) * per_step;
  std::size_t first = 0;
  std::size_t last = 0;
  PairData pair_data;
  if constexpr (std::is_same_v<Factors, EntryFactors>) pair_data.doubles = factors.factors;
  if constexpr (std::is_same_v<Factors, DirectFactors>) pair_data.doubles = factors.weights;
  if constexpr (std::is_same_v<Factors, ClassFactors>) pair_data.classes = factors.classes;
  const bool prefetch_ahead = prefetching;
  const PottsArrays arrays = pottsArrays(model);

  for (; steps > 0; --steps) {
    if (last - first < look_ahead && to_draw > 0) {
      std::memmove(block, block + first, (last - first) * sizeof *block);
      last -= first;
      first = 0;
      const std::size_t count = static_cast<std::size_t>(
          std::min<std::uint64_t>(capacity - last, to_draw));
      source.fill(block + last, count);
      last += count;
      to_draw -= count;
    }
    if (prefetch_ahead) prefetchComing(model, pair_data, block + first, (last - first) / per_step);
    pottsMove(arrays, factors, block + first);
    first += per_step;
  }
}

// A step on another model, its pair terms through the virtual pairPotential.
template <class Draws>
void Metropolis::move(const MRF& model, Draws& draws) {
  std::int32_t values[2];
  for (std::int32_t n = 0; n < node_draw_.valuesPerDraw(); ++n) values[n] = draws.next();
  const std::int32_t i = node_draw_(values);

  const std::int32_t c = state[i];
  auto proposal = value_probs[i];
  const std::int32_t k = proposal.size();
  if (c < 0 || c >= k) {
    draws.next();
    draws.next();
    return;
  }
  writeProposal(proposal, c);
  const std::int32_t d = scanIndex(proposal.data(), k, drawFromValue(draws.next()));

  const auto potentials = model.local[i];
  double num = potentials[d];
  double den = potentials[c];
  const auto neighbours = (*model.adj)[i];
  for (std::int32_t p = 0; p < neighbours.size(); ++p) {
    const std::int32_t b = state[neighbours[p]];
    num = num * model.pairPotential(i, p, d, b);
    den = den * model.pairPotential(i, p, c, b);
  }
  const double r = num / den;
  const double acceptance = 1.0 > r ? r : 1.0;
  if (acceptance >= drawFromValue(draws.next())) state[i] = d;
}

// `values` holds the values of the coming steps, `available` of them whole;
// `pair_data` is the per-entry array that the steps read.
void Metropolis::prefetchComing(const PottsMRF& model, const PairData& pair_data,
                                const std::int32_t* values, std::size_t available) const {
  const AdjacencyList& adj = *model.adj;
  const std::size_t* adj_offsets = adj.offsets()->data();
  const std::size_t* value_offsets = value_probs.offsets()->data();
  const std::size_t* local_offsets = model.local.offsets()->data();
  const std::size_t per_step = static_cast<std::size_t>(draws_per_step_);

  // The table is larger than the nearest cache: its entry for a coming
  // step is fetched before the stages below look it up.
  if (available > kTableAhead) {
    if (const void* entry = node_draw_.lookedUp(values[kTableAhead * per_step])) prefetch(entry);
  }

  const std::size_t k = values_per_node_;
  if (available > kOffsetsAhead) {
    const std::int32_t far = node_draw_(values + kOffsetsAhead * per_step);
    prefetchSpan(adj_offsets + far, 2);
    if (k == 0) {
      prefetchSpan(value_offsets + far, 2);
      if (local_offsets != value_offsets) prefetchSpan(local_offsets + far, 2);
    }
  }

  if (available > kRowsAhead) {
    const std::int32_t middle = node_draw_(values + kRowsAhead * per_step);
    const std::size_t adj_start = adj_offsets[middle];
    const std::size_t degree = adj_offsets[middle + 1] - adj_start;
    prefetchSpan(adj.data() + adj_start, degree);
    if (pair_data.doubles != nullptr) prefetchSpan(pair_data.doubles + adj_start, degree);
    if (pair_data.classes != nullptr) prefetchSpan(pair_data.classes + adj_start, degree);
    const std::size_t value_start = k != 0 ? middle * k : value_offsets[middle];
    const std::size_t local_start = k != 0 ? middle * k : local_offsets[middle];
    const std::size_t count = k != 0 ? k : value_offsets[middle + 1] - value_start;
    prefetchSpan(model.local.data() + local_start, count);
    prefetchSpan(value_probs.data() + value_start, count);
    prefetch(state.data() + middle);
  }

  if (available > kLabelsAhead) {
    const std::int32_t near = node_draw_(values + kLabelsAhead * per_step);
    const auto neighbours = adj[near];
    const std::int32_t count = std::min(neighbours.size(), kMaxPrefetchedNeighbours);
    for (std::int32_t p = 0; p < count; ++p) prefetch(state.data() + neighbours[p]);
  }
}

void Metropolis::referenceStep() {
  const MRF& model = *mrf;
  const std::int32_t num_nodes = model.num_nodes;
  if (num_nodes <= 0) return;

  std::int32_t i;
  if (num_nodes <= kSingleValueNodeDrawLimit) {
    i = sampleIndex(source, node_probs.data(), num_nodes);
  } else {
    const std::int32_t a = source.next();
    const std::int32_t b = source.next();
    i = nodeFromTwoValues(a, b, num_nodes);
  }

  const std::int32_t c = state[i];
  auto proposal = value_probs[i];
  const std::int32_t k = proposal.size();  // num_values[i] when the sampler was built
  if (c < 0 || c >= k) {
    // A label outside its node's range (a node without values, say): the
    // step takes its draws and leaves the chain as it is.
    source.next();
    source.next();
    return;
  }
  writeProposal(proposal, c);
  const std::int32_t d = sampleIndex(source, proposal.data(), k);

  const auto potentials = model.local[i];
  double num = potentials[d];
  double den = potentials[c];
  const auto neighbours = (*model.adj)[i];
  for (std::int32_t p = 0; p < neighbours.size(); ++p) {
    const std::int32_t b = state[neighbours[p]];
    num = num * model.pairPotential(i, p, d, b);
    den = den * model.pairPotential(i, p, c, b);
  }
  const double r = num / den;
  // A ratio of 1 or more, infinity and NaN all give 1.0.
  const double acceptance = 1.0 > r ? r : 1.0;
  const double u = source.uniformDraw();
  if (acceptance >= u) state[i] = d;
}

}  // namespace potts
