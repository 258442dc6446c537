#include "inference/Metropolis.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "inference/prefetch.h"

namespace potts {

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
// kSingleValueNodeDrawLimit). From 32768 nodes on, the node comes from two values, a then b: node
// floor((a * 32768 + b) * num_nodes / 2^30), exact in 64-bit integers, which
// reaches every node of a model of up to 2^30 nodes, the first (a = b = 0)
// and the last (a = b = 32767) included.
inline std::int32_t nodeFromTwoValues(std::int32_t a, std::int32_t b, std::int32_t num_nodes) {
  const std::uint64_t combined = (static_cast<std::uint64_t>(a) << 15) | static_cast<std::uint64_t>(b);
  return static_cast<std::int32_t>((combined * static_cast<std::uint64_t>(num_nodes)) >> 30);
}

// The proposal of a move from label c: uniform over the other values.
void writeProposal(RowView<double> proposal, std::int32_t c) {
  std::fill(proposal.begin(), proposal.end(), 1.0 / (static_cast<double>(proposal.size()) - 1.0));
  proposal[c] = 0.0;
}

// The node of the step whose draws start `jump` values after
// `generator_state`.
inline std::int32_t nodeAfter(const GeneratorJump& jump, std::uint32_t generator_state,
                              const std::vector<std::uint16_t>& node_table,
                              std::int32_t num_nodes) {
  std::uint32_t ahead = jump.apply(generator_state);
  const std::int32_t a = advanceGeneratorState(ahead);
  if (!node_table.empty()) return node_table[static_cast<std::size_t>(a)];
  const std::int32_t b = advanceGeneratorState(ahead);
  return nodeFromTwoValues(a, b, num_nodes);
}

// Draws through generatorValue(): the run-time's rand(), or a test script.
struct SharedDraws {
  std::int32_t next() { return generatorValue(); }
};

// Draws from a local copy of the own generator's state, written back after
// the step.
struct LocalDraws {
  std::uint32_t state;
  std::int32_t next() { return advanceGeneratorState(state); }
};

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
constexpr std::uint32_t kOffsetsAhead = 3;
constexpr std::uint32_t kRowsAhead = 2;
constexpr std::uint32_t kLabelsAhead = 1;
// Neighbours whose labels are prefetched; a hub's long list is read as it comes.
constexpr std::int32_t kMaxPrefetchedNeighbours = 8;
// Below this many nodes a step's data stay in the nearest caches, and
// prefetching costs more than it saves (measured).
constexpr std::int32_t kPrefetchFromNodes = 8192;

}  // namespace

Metropolis::Metropolis(MRF* mrf, const Labelling& initial)
    : MonteCarlo(mrf, initial),
      prefetching(mrf->num_nodes >= kPrefetchFromNodes),
      potts_(dynamic_cast<const PottsMRF*>(mrf)) {
  const std::int32_t num_nodes = mrf->num_nodes;
  const std::uint32_t draws_per_step = num_nodes > kSingleValueNodeDrawLimit ? 4 : 3;
  to_table_step_ = generatorJump((kOffsetsAhead + 1) * draws_per_step);
  to_offsets_step_ = generatorJump(kOffsetsAhead * draws_per_step);
  to_rows_step_ = generatorJump(kRowsAhead * draws_per_step);
  to_labels_step_ = generatorJump(kLabelsAhead * draws_per_step);
  if (num_nodes < 1 || num_nodes > kSingleValueNodeDrawLimit) return;

  // The node that the linear scan over node_probs picks, for every generator
  // value, in one merged pass. It is exact: the running sums are formed
  // here by the same additions in the same order as in the scan, so they
  // are the same doubles; and the draws are formed by the same expression.
  // The entries (1 / num_nodes) are not negative, so the running sums never
  // decrease (a rounded sum of s and a non-negative p is not below s), and
  // neither do the draws as the value grows; hence the first sum above a
  // draw lies at or after the first sum above any smaller draw, and one
  // forward pass over both finds it for every value. A value whose draw no
  // sum exceeds gets node 0, as the scan's fall-through does.
  node_table_.resize(static_cast<std::size_t>(kGeneratorValueCount));
  std::int32_t node = 0;
  double sum = 0.0 + node_probs[0];
  for (std::int32_t value = 0; value < kGeneratorValueCount; ++value) {
    const double u = drawFromValue(value);
    while (node < num_nodes && !(sum > u)) {
      ++node;
      if (node < num_nodes) sum += node_probs[node];
    }
    node_table_[value] = static_cast<std::uint16_t>(node < num_nodes ? node : 0);
  }
}

Metropolis::~Metropolis() = default;

std::int32_t Metropolis::sampleIndex(const double* probs, std::int32_t count) {
  const double u = uniformDraw();
  return scanIndex(probs, count, u);
}

void Metropolis::getState(Labelling& out) const { out.assign(state.begin(), state.end()); }

void Metropolis::step() {
  if (mrf->num_nodes <= 0) return;
  std::uint32_t* own = ownGeneratorState();
  // The Potts model only while mrf still points at it.
  if (potts_ != nullptr && static_cast<const MRF*>(potts_) == mrf) {
    if (own == nullptr) {
      SharedDraws draws;
      move(*potts_, draws);
      return;
    }
    if (prefetching) prefetchComing(*potts_, *own);
    LocalDraws draws{*own};
    move(*potts_, draws);
    *own = draws.state;
    return;
  }
  // Another model's pair terms are code of its own, which might draw too:
  // its steps draw through the generator itself.
  if (own != nullptr && prefetching) prefetchComing(*mrf, *own);
  SharedDraws draws;
  move(*mrf, draws);
}

template <class Model, class Draws>
void Metropolis::move(const Model& model, Draws& draws) {
  // The node: below 32768 nodes the one that sampleIndex over node_probs
  // picks for the generator value, read off the table; from 32768 on, from
  // two values (nodeFromTwoValues).
  std::int32_t i;
  if (node_table_.empty()) {
    const std::int32_t a = draws.next();
    const std::int32_t b = draws.next();
    i = nodeFromTwoValues(a, b, model.num_nodes);
  } else {
    i = node_table_[static_cast<std::size_t>(draws.next())];
  }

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
    const double proposed = model.pairPotential(i, p, d, b);
    double current;
    if constexpr (std::is_same_v<Model, PottsMRF>) {
      // A Potts pair term is the same for every label that differs from the
      // neighbour's, so one evaluation serves both labels then.
      current = c != b && d != b ? proposed : model.pairPotential(i, p, c, b);
    } else {
      current = model.pairPotential(i, p, c, b);
    }
    num = num * proposed;
    den = den * current;
  }
  const double r = num / den;
  const double acceptance = 1.0 > r ? r : 1.0;
  if (acceptance >= drawFromValue(draws.next())) state[i] = d;
}

template <class Model>
void Metropolis::prefetchComing(const Model& model, std::uint32_t generator_state) const {
  const AdjacencyList& adj = *model.adj;
  const std::size_t* adj_offsets = adj.offsets()->data();
  const std::size_t* value_offsets = value_probs.offsets()->data();
  const std::size_t* local_offsets = model.local.offsets()->data();

  if (!node_table_.empty()) {
    // The table is larger than the nearest cache: its entry for a coming
    // step is fetched before the stages below look it up.
    std::uint32_t ahead = to_table_step_.apply(generator_state);
    prefetch(node_table_.data() + advanceGeneratorState(ahead));
  }

  const std::int32_t far = nodeAfter(to_offsets_step_, generator_state, node_table_, model.num_nodes);
  prefetchSpan(adj_offsets + far, 2);
  prefetchSpan(value_offsets + far, 2);
  if (local_offsets != value_offsets) prefetchSpan(local_offsets + far, 2);

  const std::int32_t middle = nodeAfter(to_rows_step_, generator_state, node_table_, model.num_nodes);
  const std::size_t adj_start = adj_offsets[middle];
  const std::size_t degree = adj_offsets[middle + 1] - adj_start;
  prefetchSpan(adj.data() + adj_start, degree);
  if constexpr (std::is_same_v<Model, PottsMRF>) prefetchSpan(model.lambda.data() + adj_start, degree);
  const std::size_t value_start = value_offsets[middle];
  const std::size_t values = value_offsets[middle + 1] - value_start;
  prefetchSpan(model.local.data() + local_offsets[middle], values);
  prefetchSpan(value_probs.data() + value_start, values);
  prefetch(state.data() + middle);

  const std::int32_t near = nodeAfter(to_labels_step_, generator_state, node_table_, model.num_nodes);
  const auto neighbours = adj[near];
  const std::int32_t count = std::min(neighbours.size(), kMaxPrefetchedNeighbours);
  for (std::int32_t p = 0; p < count; ++p) prefetch(state.data() + neighbours[p]);
}

void Metropolis::referenceStep() {
  const MRF& model = *mrf;
  const std::int32_t num_nodes = model.num_nodes;
  if (num_nodes <= 0) return;

  std::int32_t i;
  if (num_nodes <= kSingleValueNodeDrawLimit) {
    i = sampleIndex(node_probs.data(), num_nodes);
  } else {
    const std::int32_t a = generatorValue();
    const std::int32_t b = generatorValue();
    i = nodeFromTwoValues(a, b, num_nodes);
  }

  const std::int32_t c = state[i];
  auto proposal = value_probs[i];
  const std::int32_t k = proposal.size();  // num_values[i] when the sampler was built
  if (c < 0 || c >= k) {
    // A label outside its node's range (a node without values, say): the
    // step takes its draws and leaves the chain as it is.
    generatorValue();
    generatorValue();
    return;
  }
  writeProposal(proposal, c);
  const std::int32_t d = sampleIndex(proposal.data(), k);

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
  const double u = uniformDraw();
  if (acceptance >= u) state[i] = d;
}

}  // namespace potts
