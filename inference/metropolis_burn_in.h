// Metropolis::burnIn with every move handed to an observer: production code
// ignores them (IgnoreMoves), tests record the history of moves and hold it
// to the plain step's. The steps that changed a label are counted into
// changed_steps while count_changes is set (the array step and other
// models' steps count them always).
#pragma once

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "inference/Metropolis.h"
#include "inference/parallel/parallel_burn_in.h"
#include "inference/step/potts_kernel.h"
#include "inference/step/record_kernel.h"

namespace potts {

// Sweeps at one temperature (those of the stage, or taken since the
// model's temperature changed) from which its potentials are copied into
// the records: the copy costs about as much as a few steps per node, and
// saves a miss per step.
constexpr std::int64_t kSweepsToRepayPotentials = 1;

// An observer for tests that wants the moves of a burn-in on threads as
// they are made: timed(thread, time, move) on the thread that makes each.
// A burn-in on one thread hands it none.
template <class Timed>
struct OnThreads {
  Timed& timed;
  void operator()(const Move&) const {}
};
template <class T>
struct IsOnThreads : std::false_type {};
template <class Timed>
struct IsOnThreads<OnThreads<Timed>> : std::true_type {};

template <class Observe>
void Metropolis::burnInObserved(Observe&& observe) {
  last_threads = 1;
  if (burning_time <= 0 || mrf->num_nodes <= 0) return;
  const PottsMRF* model = pottsModel();
  if (model == nullptr) {
    // Another model's pair terms are code of its own, which might draw
    // from the same source: its steps draw as they go.
    for (std::int32_t n = 0; n < burning_time; ++n) observe(plainStep(NodeBy::kTable));
    return;
  }
  // The stage's steps decide what its first step has ready (the records'
  // potentials, a table of pair factors), built on the team if there is one.
  const std::int64_t stage = std::max<std::int64_t>(stage_steps, burning_time);
  if (!onCells()) {
    const PottsArrays arrays = pottsArrays(*model);
    pair_factors_.forStage(model->temperature, burning_time, stage, team, [&](const auto& factors) {
      changed_steps += runBlocks(arrays, factors, burning_time, source, block_, prefetching_, observe);
    });
    return;
  }

  if (steps_since_change_of_ != model->temperature_changes) {
    steps_since_change_of_ = model->temperature_changes;
    steps_since_change_ = 0;
  }
  steps_since_change_ += burning_time;
  if (records_->holdsPotentials() && !records_->potentialsCurrent(*model) &&
      std::max(steps_since_change_, stage) >= kSweepsToRepayPotentials * model->num_nodes)
    records_->refreshPotentials(*model, team);
  const bool potentials_in_records = records_->potentialsCurrent(*model);

  // threadsFor takes no more than the team has: the team was made for
  // max_threads, or the count was forced within its size. Its first
  // plan may move the records and cells into an order of the graph.
  const int threads = team != nullptr ? threadsFor(burning_time) : 1;
  const RecordArrays arrays = recordArrays(*model);
  std::uint32_t first_state = 0;
  const bool on_threads = threads > 1 && source.recurrenceState(first_state);
  last_threads = on_threads ? threads : 1;
  const auto classesIntoRecords = [&](const auto& factors) {
    if constexpr (std::is_same_v<std::decay_t<decltype(factors)>, ClassFactors>) {
      if (!records_->hasClasses()) records_->setClasses(factors.classes);
    }
  };
  // The record steps' moves name places: tests see them by node.
  const auto run = [&](auto&& record_observe) {
    // Two calls, not one with a branch inside: with the threads' code in
    // the same function, the compiler made the one thread's loop some 10
    // per cent slower.
    if (on_threads) {
      pair_factors_.forStage(model->temperature, burning_time, stage, team, [&](const auto& factors) {
        classesIntoRecords(factors);
        changed_steps += parallelBurnIn(arrays, factors, potentials_in_records, first_state, record_observe);
      });
    } else {
      pair_factors_.forStage(model->temperature, burning_time, stage, team, [&](const auto& factors) {
        classesIntoRecords(factors);
        changed_steps += potentials_in_records
                             ? runRecordBlocks<PotentialsIn::kRecords>(arrays, factors, burning_time, source, block_,
                                                                       prefetching_, count_changes, record_observe)
                             : runRecordBlocks<PotentialsIn::kModel>(arrays, factors, burning_time, source, block_,
                                                                     prefetching_, count_changes, record_observe);
      });
    }
  };
  const std::int32_t* nodes = std::is_same_v<std::decay_t<Observe>, IgnoreMoves> ? nullptr : nodesAtPlaces();
  if constexpr (std::is_same_v<std::decay_t<Observe>, IgnoreMoves>) {
    run(observe);
  } else if constexpr (IsOnThreads<std::decay_t<Observe>>::value) {
    const auto byNode = [&](int thread, std::uint64_t time, const Move& move) {
      observe.timed(thread, time, nodes != nullptr ? Move{nodes[move.node], move.label} : move);
    };
    run(OnThreads<const decltype(byNode)>{byNode});
  } else {
    run([&](const Move& move) { observe(nodes != nullptr ? Move{nodes[move.node], move.label} : move); });
  }
  if (on_threads) source.skip(static_cast<std::uint64_t>(burning_time) * valuesPerStep(arrays.values_per_node_draw));
  state_lags_ = true;
}

template <class Factors, class Observe>
std::uint64_t Metropolis::parallelBurnIn(const RecordArrays& arrays, const Factors& factors,
                                         bool potentials_in_records, std::uint32_t first_state,
                                         Observe&& observe) {
  plan_->prepareToRun(*potts_);
  const auto run = [&](auto&& timed_observe) {
    return potentials_in_records
               ? runParallelRecordBlocks<PotentialsIn::kRecords>(arrays, factors, burning_time, first_state, *plan_,
                                                                 parallel_buffers_, *team, prefetching_, count_changes,
                                                                 timed_observe)
               : runParallelRecordBlocks<PotentialsIn::kModel>(arrays, factors, burning_time, first_state, *plan_,
                                                               parallel_buffers_, *team, prefetching_, count_changes,
                                                               timed_observe);
  };
  if constexpr (std::is_same_v<std::decay_t<Observe>, IgnoreMoves>) {
    return run(IgnoreTimedMoves{});
  } else if constexpr (IsOnThreads<std::decay_t<Observe>>::value) {
    return run(observe.timed);
  } else {
    // Tests: each thread's moves with their times, then all in the
    // chain's order.
    std::vector<std::vector<std::pair<std::uint64_t, Move>>> moves(static_cast<std::size_t>(plan_->regions()));
    const std::uint64_t changed =
        run([&](int thread, std::uint64_t time, const Move& move) { moves[static_cast<std::size_t>(thread)].push_back({time, move}); });
    std::vector<std::pair<std::uint64_t, Move>> all;
    for (const auto& list : moves) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& timed : all) observe(timed.second);
    return changed;
  }
}

}  // namespace potts
