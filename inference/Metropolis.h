// Metropolis: a single-site Metropolis chain over the labellings of a
// pairwise model. Each step picks one node at random, proposes one of its
// other values, chosen uniformly, and accepts the proposal with probability
// min(1, r), r being the ratio of the model's factors that involve the node
// (its stored local potential and pairPotential over its neighbour list) for
// the proposed and the current label, at the model's current temperature.
//
// Draws: every step takes three values from the sampler's source, in the
// order node, value, acceptance; on a model of more than
// kSingleValueNodeDrawLimit nodes it takes four (two for the node). A model
// without nodes takes none and nothing changes. So a burn-in of n steps
// takes exactly 3n or 4n values, whatever the steps decide.
//
//   potts::LcgSource source;
//   potts::Metropolis sampler(&model, start, source);
//   model.setTemperature(0.5);
//   sampler.burning_time = 100000;
//   sampler.burnIn();
//   sampler.getState(labels);
//
// Speed. burnIn(), step() and referenceStep() make the same moves with the
// same values; burnIn() is the fast one:
// - it takes its values from the source in blocks, never more than the
//   burn-in uses, so the nodes of coming steps are known and their data are
//   prefetched many steps ahead (record_kernel.h);
// - on a PottsMRF whose nodes have at most 255 values, the chain lives in
//   label cells of two bytes (the label, and where its last proposal had
//   its 0) and each node's data in one record (NodeRecords): its list, its
//   weight classes and, with few values, its tempered potentials. The step
//   writes no proposal row and no int32 label: state and value_probs are
//   brought up to date from the cells when read (getState, bringUpToDate,
//   computeBeliefs). The records' potentials are copied afresh after the
//   model's temperature changes, once the steps at that temperature repay
//   the copy (for a stage taken in several burn-ins, at its first when the
//   whole stage does: stage_steps); until then the steps read the model's
//   own;
// - the node comes from NodeDraw (an estimate and a small table of its
//   corrections, or the node of every generator value; past
//   kSingleValueNodeDrawLimit nodes a formula on two values) in place of
//   the linear scan;
// - on a PottsMRF (a final class) the step runs without branches on the
//   labels (recordMove, or pottsMove on the model's flat arrays where the
//   cells do not apply; step() too, with direct factors), and its pair
//   factors exp(-(lambda / T)) come from PairFactors: one per temperature
//   for a uniform weight, else one per weight class or adjacency entry once
//   the steps at a temperature repay the table. They are the doubles that
//   pairPotential returns, so the moves are the same bit for bit.
//
// While the chain lives in cells, state and value_probs are read through
// the class (getState, or bringUpToDate first); setInitialState, not a
// write to state, starts the chain afresh.
//
// The sampler assumes, like the model, that the graph and the weights do not
// change while it exists; the temperature may change between burn-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/MonteCarlo.h"
#include "inference/step/node_draw.h"
#include "inference/step/node_records.h"
#include "inference/step/pair_factors.h"
#include "inference/parallel/parallel_burn_in.h"
#include "inference/step/record_kernel.h"
#include "model/PottsMRF.h"

namespace potts {

struct PottsArrays;

class Metropolis : public MonteCarlo {
 public:
  // Builds the chain on `mrf` from `initial`; it will draw from `source`,
  // which must outlive it. Takes no random draws.
  Metropolis(MRF* mrf, const Labelling& initial, RandomSource& source);
  ~Metropolis() override;

  // burning_time steps; none when it is 0 or less.
  void burnIn() override;
  // One step; it takes from the source its own values only, none ahead.
  void step() override;

  // The step written out plainly, with the node drawn by sampleIndex's
  // linear scan and every pair term through the virtual pairPotential. It
  // takes the same values and makes the same move as step(); tests hold the
  // two against each other.
  void referenceStep();

  // Copies the chain's num_nodes labels into `out` (resized to num_nodes;
  // no allocation when it has that size already), shared out on the team
  // where there is one.
  void getState(Labelling& out) const;

  // Brings state and value_probs up to date with the chain, which the
  // Potts steps keep in cells of their own.
  void bringUpToDate() override;
  // Starts the chain afresh from `initial` (see MonteCarlo).
  void setInitialState(const Labelling& initial) override;

  // One draw u from `source`, taken first whatever the count; then the
  // first index n whose running sum probs[0] + ... + probs[n] is strictly
  // greater than u; 0 when there is none, and when count is 0 or less.
  static std::int32_t sampleIndex(RandomSource& source, const double* probs, std::int32_t count);

  // Largest model whose node is drawn from a single generator value (see
  // NodeDraw).
  static constexpr std::int32_t kSingleValueNodeDrawLimit = NodeDraw::kSingleValueLimit;

  // Where the chain's values come from.
  RandomSource& source;
  // Steps that changed a label, since construction: step() and
  // referenceStep() count them, and burnIn() does at least while
  // count_changes is set (on label cells the count costs the step in the caches some 15 per
  // cent, so the run asks for it only when the caller wants the stage
  // record).
  std::uint64_t changed_steps = 0;
  bool count_changes = false;

  // The steps of the stage that the next burn-ins are parts of, for a
  // caller that takes a stage in several (the run does, asking the host
  // between them): set before the stage's first, it has the first step
  // find ready what the whole stage repays (the records' potentials, a
  // table of pair factors). 0 or less: each burn-in is a stage of its own.
  // Never changes a move.
  std::int64_t stage_steps = 0;

  // Where burnIn() may take threads from (its caller's, which outlives the
  // burn-ins); none for one thread. A burn-in on several threads makes the
  // moves of one, and burnIn() decides how many pay (threadsFor).
  ThreadTeam* team = nullptr;
  // The most threads a burn-in may take; the team has at least as many.
  int max_threads = 1;
  // The threads the last burn-in's steps ran on.
  int last_threads = 1;
  // The burn-ins' threads' time in waits for one another, summed over the
  // threads (benchmarks report it).
  double threadsWaitedSeconds() const { return parallel_buffers_.waited_seconds; }
  // How many threads a burn-in of `steps` steps would run on now (of
  // max_threads): 1 off label cells, on a small model, for a short burn-in,
  // or where the regions' borders hold too many of the nodes.
  int threadsFor(std::int64_t steps);
  // The regions threadsFor chose last, or null (benchmarks report them).
  const ParallelPlan* lastPlan() const { return plan_; }

  // A thread's steps of a burn-in, at the least, and the nodes of its
  // region: below them its start and waits cost more than it saves.
  static constexpr std::int64_t kMinStepsPerThread = 4 * kWindowStepsPerThread;
  static constexpr std::int32_t kMinNodesPerRegion = 8192;
  // Above this share of border nodes the waits eat the gain.
  static constexpr double kMostBorderShare = 0.2;
  // Above this share of border nodes in regions of the node numbers, the
  // regions of an order of the graph (GraphOrder) are tried, and taken
  // where their share is below kGraphRegionsGain times as large. A 128^3
  // volume in its own numbering runs slower in the order whose borders
  // are 0.61 times as long as its numbers'.
  static constexpr double kGraphRegionsFromShare = 0.05;
  static constexpr double kGraphRegionsGain = 0.5;
  // A sample's share of border nodes above which the numbers' regions are
  // not worth a whole plan's pass.
  static constexpr double kSurelyLongBorders = 0.3;

 private:
  // Tests and benchmarks switch the prefetching and read the node table and
  // the sizes of the tables.
  friend class MetropolisTestPeer;

  // How the plain step draws its node on a model of up to
  // kSingleValueNodeDrawLimit nodes: by the linear scan over node_probs, or
  // from NodeDraw's table, which gives the same node for the same value.
  enum class NodeBy { kScan, kTable };
  // The move of referenceStep, every pair term through pairPotential;
  // counted in changed_steps when it changes the label.
  Move plainStep(NodeBy node_by);
  const PottsMRF* pottsModel() const;
  PottsArrays pottsArrays(const PottsMRF& model);
  // Moves the chain into label cells and builds the records, if the model
  // and the labels allow; says whether the chain lives in cells.
  bool onCells();
  RecordArrays recordArrays(const PottsMRF& model);
  // burnIn(), every move going to `observe` (metropolis_burn_in.h).
  template <class Observe>
  void burnInObserved(Observe&& observe);
  // The record steps of a burn-in on threadsFor() threads, from the
  // generator state before their first value.
  template <class Factors, class Observe>
  std::uint64_t parallelBurnIn(const RecordArrays& arrays, const Factors& factors, bool potentials_in_records,
                               std::uint32_t first_state, Observe&& observe);

  // Set when the model is a PottsMRF with weights on its adjacency's
  // entries: its pair terms, computed directly.
  const PottsMRF* potts_;
  // The node of a step from its first values.
  NodeDraw node_draw_;
  // k when every node has k values (rows at i * k), else 0.
  std::size_t values_per_node_ = 0;
  // The block of values that burnIn() reads its steps from.
  std::vector<std::int32_t> block_;
  // Whether burnIn() prefetches the data of coming steps: where they leave
  // the nearer caches (kPrefetchFromRecordBytes of records,
  // kPrefetchFromNodes nodes for the array step). It never changes a result.
  bool prefetching_;
  // The pair factors of the Potts model at its temperature.
  PairFactors pair_factors_;

  // Whether the model allows label cells (a PottsMRF with at most 255
  // values a node, numbered in 32 bits), and whether the chain lives in
  // them: from the first Potts step whose labels all fit a cell.
  bool cells_allowed_ = false;
  bool on_cells_ = false;
  // Set by the steps on cells, cleared by bringUpToDate.
  bool state_lags_ = false;
  // Whether the step's large arrays ask for huge pages (LargeArray).
  bool huge_pages_ = true;
  LargeArray<LabelCell> cells_;
  // The records' layout, worked out once at construction (it decides the
  // prefetching) for the records made at the first step on cells.
  NodeRecords::Layout record_layout_;
  std::unique_ptr<NodeRecords> records_;
  // The model that writes the records' potentials as it tempers its own
  // (it outlives the sampler), or null.
  PottsMRF* copying_model_ = nullptr;
  // Tests run the threads on any model and burn-in: the count, or 0 for
  // threadsFor's own rule.
  int forced_threads_ = 0;
  // Tests have the plans cut from the graph's order whatever the numbering.
  bool forced_graph_regions_ = false;
  // Where node i's label cell lies (its place, once the records and cells
  // are in the graph's order).
  std::size_t cellOf(std::int32_t node) const;
  // Moves the records and cells into graph_order_'s order; false where the
  // records cannot move (they stay as they are).
  bool renumberByGraph();
  // The node at each place, for tests that follow the moves; null while
  // the records lie in the numbers' order.
  const std::int32_t* nodesAtPlaces() const;
  // The plan of a count, made once.
  ParallelPlan* planFor(int threads);
  // The border share of the regions chosen for a count, found once a
  // count.
  double borderShareAt(int threads);
  // Chooses the regions of a count, in the node numbers' order or the
  // graph's, moving the records into the graph's where that pays; makes
  // the count's plan unless a sample found the borders surely too long.
  // Returns the border share, or the sample's.
  double choosePlan(int threads);
  // The graph's order where the records lie in it, else null.
  const GraphOrder* inGraphOrder() const;
  // The regions of each thread count that pays, the one chosen last, and
  // what the runs keep; the border share of each count tried (-1 for none
  // yet).
  std::vector<std::unique_ptr<ParallelPlan>> plans_;  // by count
  ParallelPlan* plan_ = nullptr;                      // the one threadsFor chose last
  std::vector<double> border_share_of_;
  // The order of the graph that plans are cut from where the node numbers
  // make long borders: found at the first count that tries it, and kept
  // for the counts that try it later; and the border share of its regions
  // at each count that tried it (-1 for none yet).
  std::unique_ptr<GraphOrder> graph_order_;
  std::vector<double> graph_share_of_;
  ParallelBuffers parallel_buffers_;
  // Steps taken since the model's temperature last changed, which decide
  // when a copy of its potentials into the records repays itself.
  std::uint64_t steps_since_change_of_ = 0;
  std::int64_t steps_since_change_ = 0;
};

}  // namespace potts
