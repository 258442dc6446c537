#include "inference/Metropolis.h"

#include <algorithm>
#include <cstddef>

#include "common/shared_ranges.h"
#include "inference/metropolis_burn_in.h"
#include "inference/step/potts_kernel.h"
#include "inference/step/prefetch_schedule.h"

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

// The proposal of a move from label c: uniform over the other values.
void writeProposal(RowView<double> proposal, std::int32_t c) {
  std::fill(proposal.begin(), proposal.end(), 1.0 / (static_cast<double>(proposal.size()) - 1.0));
  proposal[c] = 0.0;
}

// The model as a Potts model whose weights sit on its adjacency's entries,
// so that the factors can be looked up by entry number; else null, and the
// steps take the model's own pair terms.
const PottsMRF* pottsWithEntryWeights(MRF* mrf) {
  const auto* potts = dynamic_cast<const PottsMRF*>(mrf);
  if (potts != nullptr && potts->lambda && potts->local && potts->adj->offsets() &&
      *potts->lambda.offsets() == *potts->adj->offsets())
    return potts;
  return nullptr;
}

bool fitCells(const PottsMRF* model) {
  if (model == nullptr || !NodeRecords::fit(*model)) return false;
  return std::all_of(model->num_values.begin(), model->num_values.end(),
                     [](std::int32_t k) { return k <= kMaxCellValues; });
}

}  // namespace

Metropolis::Metropolis(MRF* mrf, const Labelling& initial, RandomSource& source)
    : MonteCarlo(mrf, initial),
      source(source),
      potts_(pottsWithEntryWeights(mrf)),
      node_draw_(node_probs.data(), mrf->num_nodes),
      prefetching_(false),
      pair_factors_(potts_ != nullptr ? potts_->lambda.data() : nullptr,
                    potts_ != nullptr ? potts_->lambda.numEntries() : 0, mrf->num_nodes) {
  cells_allowed_ = fitCells(potts_);
  if (mrf->num_nodes < 1) return;
  if (cells_allowed_) record_layout_ = NodeRecords::layoutFor(*potts_, !pair_factors_.uniform());
  prefetching_ = cells_allowed_ ? static_cast<std::size_t>(mrf->num_nodes) * record_layout_.stride >=
                                      kPrefetchFromRecordBytes
                                : mrf->num_nodes >= kPrefetchFromNodes;
  block_.resize(kBlockSteps * valuesPerStep(node_draw_.valuesPerDraw()));

  const std::size_t k = static_cast<std::size_t>(std::max(mrf->num_values[0], 0));
  const RowOffsets& value_offsets = *value_probs.offsets();
  bool same_count = k > 0 && mrf->local && *mrf->local.offsets() == value_offsets;
  for (std::size_t i = 0; same_count && i < value_offsets.size(); ++i)
    same_count = value_offsets[i] == i * k;
  values_per_node_ = same_count ? k : 0;
}

Metropolis::~Metropolis() {
  if (copying_model_ != nullptr) records_->stopBeingCopyOf(*copying_model_);
}

std::int32_t Metropolis::sampleIndex(RandomSource& source, const double* probs, std::int32_t count) {
  const double u = source.uniformDraw();
  return scanIndex(probs, count, u);
}

void Metropolis::getState(Labelling& out) const {
  if (!state_lags_) {
    out.assign(state.begin(), state.end());
    return;
  }
  out.resize(cells_.size());
  const LabelCell* cells = cells_.data();
  std::int32_t* labels = out.data();
  const std::int32_t* places = records_->places();
  shareOut(team, cells_.size(), [&](std::size_t begin, std::size_t end) {
    if (places == nullptr) {
      for (std::size_t i = begin; i < end; ++i) labels[i] = cellLabel(cells[i]);
    } else {
      for (std::size_t i = begin; i < end; ++i) labels[i] = cellLabel(cells[places[i]]);
    }
  });
}

void Metropolis::bringUpToDate() {
  if (!state_lags_) return;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const LabelCell cell = cells_[cellOf(static_cast<std::int32_t>(i))];
    state[i] = cellLabel(cell);
    const std::int32_t from = cellProposedFrom(cell);
    if (from >= 0) writeProposal(value_probs[static_cast<std::int32_t>(i)], from);
  }
  state_lags_ = false;
}

void Metropolis::setInitialState(const Labelling& initial) {
  MonteCarlo::setInitialState(initial);
  on_cells_ = false;
  state_lags_ = false;
  cells_allowed_ = fitCells(potts_);
}

bool Metropolis::onCells() {
  if (on_cells_ || !cells_allowed_) return on_cells_;
  const std::int32_t num_nodes = mrf->num_nodes;
  if (!std::all_of(state.begin(), state.begin() + num_nodes,
                   [](std::int32_t label) { return label >= 0 && label <= kMaxCellLabel; })) {
    cells_allowed_ = false;
    return false;
  }
  if (records_ == nullptr) {
    records_ = std::make_unique<NodeRecords>(*potts_, record_layout_, huge_pages_);
    // The model's changes of temperature write the records' potentials.
    copying_model_ = static_cast<PottsMRF*>(mrf);
    records_->beCopyOf(*copying_model_);
    cells_ = LargeArray<LabelCell>(static_cast<std::size_t>(num_nodes), 0,
                                   LargeArrayAllocator<LabelCell>(huge_pages_));
  }
  // A row that a plain step has written keeps it until the node's next step.
  for (std::int32_t i = 0; i < num_nodes; ++i) cells_[cellOf(i)] = makeCell(state[i], -1);
  on_cells_ = true;
  return true;
}

RecordArrays Metropolis::recordArrays(const PottsMRF& model) {
  return {node_draw_.lookup(),   node_draw_.valuesPerDraw(), cells_.data(),
          records_->data(),      records_->stride(),         records_->slots(),
          records_->classesAt(), records_->potentialsAt(),   model.adj->data(),
          model.adj->offsets()->data(), model.local.data(),  records_->places()};
}

std::size_t Metropolis::cellOf(std::int32_t node) const {
  return records_ != nullptr ? records_->placeOf(node) : static_cast<std::size_t>(node);
}

bool Metropolis::renumberByGraph() {
  const std::int32_t* nodes = graph_order_->nodes();
  // Made first: a failure to allocate leaves the records and cells as they were.
  LargeArray<LabelCell> cells(cells_.size(), 0, LargeArrayAllocator<LabelCell>(huge_pages_));
  if (!records_->renumber(graph_order_->places(), nodes, *copying_model_, team)) return false;
  const LabelCell* by_number = cells_.data();
  LabelCell* by_place = cells.data();
  shareOut(team, cells.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) by_place[p] = by_number[nodes[p]];
  });
  cells_ = std::move(cells);
  // The plans made so far name nodes by number; the order's shares found
  // before the move stand for the counts that tried it.
  plans_.clear();
  plan_ = nullptr;
  border_share_of_ = graph_share_of_;
  return true;
}

const std::int32_t* Metropolis::nodesAtPlaces() const {
  return records_ != nullptr && records_->places() != nullptr ? graph_order_->nodes() : nullptr;
}

// The Potts model only while mrf still points at it.
const PottsMRF* Metropolis::pottsModel() const {
  return potts_ != nullptr && static_cast<const MRF*>(potts_) == mrf ? potts_ : nullptr;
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

void Metropolis::step() {
  if (mrf->num_nodes <= 0) return;
  if (const PottsMRF* model = pottsModel()) {
    std::int32_t values[4];
    source.fill(values, valuesPerStep(node_draw_.valuesPerDraw()));
    const DirectFactors factors{model->lambda.data(), model->temperature};
    if (!onCells()) {
      pottsMove(pottsArrays(*model), factors, values, changed_steps);
      return;
    }
    const RecordArrays arrays = recordArrays(*model);
    if (records_->potentialsCurrent(*model))
      recordMove<PotentialsIn::kRecords, kAnySlots, true>(arrays, factors, values, changed_steps);
    else
      recordMove<PotentialsIn::kModel, kAnySlots, true>(arrays, factors, values, changed_steps);
    state_lags_ = true;
    return;
  }
  plainStep(NodeBy::kTable);
}

int Metropolis::threadsFor(std::int64_t steps) {
  if (pottsModel() == nullptr || mrf->num_nodes <= 0 || !onCells()) return 1;
  if (forced_threads_ > 0) {
    const int threads = std::min({forced_threads_, team != nullptr ? team->size() : 1, ParallelPlan::kMostRegions});
    plan_ = planFor(threads);
    return threads;
  }
  std::int64_t threads = std::min(max_threads, ParallelPlan::kMostRegions);
  threads = std::min(threads, steps / kMinStepsPerThread);
  threads = std::min<std::int64_t>(threads, mrf->num_nodes / kMinNodesPerRegion);
  // Each count's plan is chosen once (planFor); a count whose borders are
  // long in every order it tried is not tried again.
  for (; threads >= 2; threads /= 2) {
    const double share = borderShareAt(static_cast<int>(threads));
    if (share <= kMostBorderShare) {
      plan_ = planFor(static_cast<int>(threads));
      return static_cast<int>(threads);
    }
  }
  return 1;
}

double Metropolis::borderShareAt(int threads) {
  const std::size_t count = static_cast<std::size_t>(threads);
  if (count < border_share_of_.size() && border_share_of_[count] >= 0.0) return border_share_of_[count];
  // choosePlan may move the records into the graph's order, which sets
  // the shares of the counts that tried it.
  const double share = choosePlan(threads);
  if (border_share_of_.size() <= count) border_share_of_.resize(count + 1, -1.0);
  border_share_of_[count] = share;
  // A plan that will not be used is not kept.
  if (share > kMostBorderShare && count < plans_.size()) plans_[count].reset();
  return share;
}

ParallelPlan* Metropolis::planFor(int threads) {
  // Stages alternate between counts (a stage's last piece may take fewer
  // threads): each count's plan is made once.
  const std::size_t count = static_cast<std::size_t>(threads);
  if (count >= plans_.size() || plans_[count] == nullptr) choosePlan(threads);
  if (plans_.size() <= count) plans_.resize(count + 1);
  std::unique_ptr<ParallelPlan>& plan = plans_[count];
  // Where both orders' borders were surely long, none was made.
  if (plan == nullptr) plan = std::make_unique<ParallelPlan>(*potts_, threads, &node_draw_, inGraphOrder());
  return plan.get();
}

const GraphOrder* Metropolis::inGraphOrder() const {
  return records_ != nullptr && records_->places() != nullptr ? graph_order_.get() : nullptr;
}

double Metropolis::choosePlan(int threads) {
  const std::size_t count = static_cast<std::size_t>(threads);
  if (plans_.size() <= count) plans_.resize(count + 1);
  if (inGraphOrder() != nullptr) {
    plans_[count] = std::make_unique<ParallelPlan>(*potts_, threads, &node_draw_, graph_order_.get());
    return plans_[count]->borderShare();
  }
  // Regions of the node numbers serve where they keep the borders short
  // (a grid numbered row by row): a step there finds its record by its
  // number and its neighbours at fixed strides. Else an order of the graph
  // is found (once, for every count), and where its regions' borders at
  // this count are shorter by far, the records and cells move into that
  // order for the rest of the sampler's life: each thread's nodes then lie
  // together in memory, as they do in a well-numbered graph, where a
  // thread's writes would otherwise share cache lines with every other's.
  // A sample of the nodes tells regions that are nearly all border, in
  // either order (a graph numbered at random; a random graph, in any
  // order), without the pass of a whole plan.
  double numbers_share = forced_graph_regions_ ? 0.0 : ParallelPlan::sampledBorderShare(*potts_, threads);
  if (forced_graph_regions_ || numbers_share <= kSurelyLongBorders) {
    plans_[count] = std::make_unique<ParallelPlan>(*potts_, threads, &node_draw_);
    numbers_share = plans_[count]->borderShare();
    if (!forced_graph_regions_ && numbers_share <= kGraphRegionsFromShare) return numbers_share;
  }
  if (graph_order_ == nullptr) graph_order_ = std::make_unique<GraphOrder>(*potts_);
  if (graph_share_of_.size() <= count) graph_share_of_.resize(count + 1, -1.0);
  if (graph_share_of_[count] < 0.0 && !forced_graph_regions_) {
    const double sampled = ParallelPlan::sampledBorderShare(*potts_, threads, graph_order_.get());
    if (sampled > kSurelyLongBorders) graph_share_of_[count] = sampled;
  }
  if (graph_share_of_[count] < 0.0 || forced_graph_regions_) {
    auto by_graph = std::make_unique<ParallelPlan>(*potts_, threads, &node_draw_, graph_order_.get());
    const double graph_share = graph_share_of_[count] = by_graph->borderShare();
    // Moved only for a plan that will run, and that gains more than the
    // order's steps cost: there a step looks its node's place up and finds
    // its neighbours off their strides, which a graph without short
    // borders in any order (a random graph) would pay for nothing, and a
    // volume in its own numbering pays for more than its shorter borders
    // save.
    const bool pays = graph_share <= kMostBorderShare && graph_share < kGraphRegionsGain * numbers_share;
    if ((forced_graph_regions_ || pays) && renumberByGraph()) {
      // Every plan made so far is gone with the numbers' order.
      plans_.resize(count + 1);
      plans_[count] = std::move(by_graph);
      return graph_share;
    }
  }
  return numbers_share;
}

void Metropolis::referenceStep() { plainStep(NodeBy::kScan); }

void Metropolis::burnIn() { burnInObserved(IgnoreMoves{}); }

Move Metropolis::plainStep(NodeBy node_by) {
  const MRF& model = *mrf;
  const std::int32_t num_nodes = model.num_nodes;
  if (num_nodes <= 0) return {-1, -1};
  bringUpToDate();

  // A single 15-bit generator value tells apart only 32768 nodes, so on a
  // larger model most nodes would never be resampled and would keep their
  // random start: from there on the node comes from two values.
  std::int32_t i;
  if (num_nodes > kSingleValueNodeDrawLimit) {
    const std::int32_t a = source.next();
    const std::int32_t b = source.next();
    i = NodeDraw::fromTwoValues(a, b, num_nodes);
  } else if (node_by == NodeBy::kScan) {
    i = sampleIndex(source, node_probs.data(), num_nodes);
  } else {
    const std::int32_t values[2] = {source.next(), 0};
    i = node_draw_(values);
  }

  const std::int32_t c = state[i];
  auto proposal = value_probs[i];
  const std::int32_t k = proposal.size();  // num_values[i] when the sampler was built
  if (c < 0 || c >= k) {
    // A label outside its node's range (a node without values, say): the
    // step takes its draws and leaves the chain as it is.
    source.next();
    source.next();
    return {i, c};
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
  if (on_cells_) cells_[cellOf(i)] = makeCell(state[i], c);
  changed_steps += state[i] != c;
  return {i, state[i]};
}

}  // namespace potts
