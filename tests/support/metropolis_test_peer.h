// The switches and probes that tests and benchmarks need on the sampler's
// classes, which production code has no use for: prefetching and huge pages
// on or off, the node that the node table gives for a value, a node's label
// as the chain holds it, a burn-in that shows every move, the bytes that the
// tables hold. The classes name it their friend; only tests/ and bench/
// include it.
//
//   potts::MetropolisTestPeer::setPrefetching(sampler, false);
//   potts::MetropolisTestPeer::burnIn(sampler, [&](const potts::Move& move) { ... });
//   std::size_t bytes = potts::MetropolisTestPeer::pairFactorBytes(sampler);
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "inference/Metropolis.h"
#include "inference/metropolis_burn_in.h"
#include "inference/step/node_draw.h"
#include "inference/step/pair_factors.h"

namespace potts {

class MetropolisTestPeer {
 public:
  // Whether burnIn() prefetches the data of coming steps; set by the
  // sampler's own rule at construction.
  static bool prefetching(const Metropolis& sampler) { return sampler.prefetching_; }
  static void setPrefetching(Metropolis& sampler, bool on) { sampler.prefetching_ = on; }

  // Whether the step's large arrays ask for huge pages; takes effect when
  // they are made, at the first Potts step.
  static void setHugePages(Metropolis& sampler, bool on) { sampler.huge_pages_ = on; }

  // Burn-ins on exactly `threads` threads of the sampler's team (where the
  // chain lives in label cells and the source knows its state), whatever
  // the model and the burn-in's length; 0: the sampler's own rule.
  static void forceThreads(Metropolis& sampler, int threads) { sampler.forced_threads_ = threads; }
  // Plans cut from an order of the graph (GraphOrder), whatever the
  // numbering's borders; before the first burn-in on threads.
  static void forceGraphRegions(Metropolis& sampler) { sampler.forced_graph_regions_ = true; }
  // Whether the records and cells lie in an order of the graph.
  static bool inGraphOrder(const Metropolis& sampler) {
    return sampler.records_ != nullptr && sampler.records_->places() != nullptr;
  }

  // Whether the chain lives in label cells (it does from the first Potts
  // step on, where the model and the labels allow).
  static bool onCells(const Metropolis& sampler) { return sampler.on_cells_; }

  // Node i's label as the chain holds it now.
  static std::int32_t labelOf(const Metropolis& sampler, std::int32_t i) {
    return sampler.state_lags_ ? cellLabel(sampler.cells_[sampler.cellOf(i)])
                               : sampler.state[static_cast<std::size_t>(i)];
  }

  // sampler.burnIn(), every move handed to observe(const Move&).
  template <class Observe>
  static void burnIn(Metropolis& sampler, Observe&& observe) {
    sampler.burnInObserved(observe);
  }

  // sampler.burnIn(), every move of a burn-in on threads handed to
  // observe(thread, time, move) on the thread that makes it, as it is made.
  template <class Observe>
  static void burnInOnThreads(Metropolis& sampler, Observe&& observe) {
    sampler.burnInObserved(OnThreads<std::remove_reference_t<Observe>>{observe});
  }

  // Bytes held by the records and the label cells (0 before the first
  // Potts step).
  static std::size_t stepBytes(const Metropolis& sampler) {
    return (sampler.records_ != nullptr ? sampler.records_->bytes() : 0) +
           sampler.cells_.get_allocator().allocatedBytes(sampler.cells_.capacity());
  }

  // The node that a step draws for generator value `value` on a model of at
  // most Metropolis::kSingleValueNodeDrawLimit nodes.
  static std::int32_t nodeForValue(const Metropolis& sampler, std::int32_t value) {
    const std::int32_t values[2] = {value, 0};
    return sampler.node_draw_(values);
  }

  // Bytes held by the node draw's tables.
  static std::size_t bytes(const NodeDraw& draw) {
    return draw.codes_.capacity() + draw.table_.capacity() * sizeof(std::uint16_t);
  }

  // Bytes held by the pair-factor tables now (0 while there are none).
  static std::size_t bytes(const PairFactors& factors) {
    return factors.weight_classes_.capacity() * sizeof(std::uint16_t) +
           (factors.class_weights_.capacity() + factors.class_factors_.capacity() +
            factors.entry_factors_.capacity()) *
               sizeof(double);
  }
  static std::size_t pairFactorBytes(const Metropolis& sampler) { return bytes(sampler.pair_factors_); }
};

}  // namespace potts
