// The switches and probes that tests and benchmarks need on the sampler's
// classes, which production code has no use for: prefetching on or off, the
// node that the node table gives for a value, the bytes that the tables
// hold. The classes name it their friend; only tests/ and bench/ include it.
//
//   potts::MetropolisTestPeer::setPrefetching(sampler, false);
//   std::size_t bytes = potts::MetropolisTestPeer::pairFactorBytes(sampler);
#pragma once

#include <cstddef>
#include <cstdint>

#include "inference/Metropolis.h"
#include "inference/node_draw.h"
#include "inference/pair_factors.h"

namespace potts {

class MetropolisTestPeer {
 public:
  // Whether burnIn() prefetches the data of coming steps; set by the
  // sampler's own rule at construction.
  static bool prefetching(const Metropolis& sampler) { return sampler.prefetching_; }
  static void setPrefetching(Metropolis& sampler, bool on) { sampler.prefetching_ = on; }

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
