// NodeDraw: the node that a Metropolis step picks for its first generator
// values, as the linear scan over node_probs picks it, without the scan.
//
// Up to 32767 nodes one value v (the draw u = v / 32767) picks the first
// node whose running sum of node_probs exceeds u, and node 0 when none
// does. The running sums, formed by the scan's additions in the scan's
// order, lie within far less than a node's share 1 / n of (node + 1) / n,
// so that node is floor(v * n / 32767), or a neighbour of it when u lies
// that close to a share's boundary. A table of 2 bits per value (8 KB)
// says which: the estimate, the one below, the one above, or node 0. Where
// that would not hold (it always does for the uniform node_probs that a
// sampler has), a table of the node for every value takes its place.
//
// From 32768 nodes on, two values a and b pick node
// floor((a * 32768 + b) * num_nodes / 2^30), exact in 64-bit integers,
// which reaches every node of up to 2^30 nodes.
//
//   potts::NodeDraw draw(node_probs.data(), num_nodes);
//   std::int32_t i = draw(values);   // reads draw.valuesPerDraw() values
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/random_source.h"

// The draw runs in every step's inner loop, several times where steps are
// looked ahead at; compilers that weigh the whole burn-in loop leave it a
// call otherwise.
#if defined(__GNUC__) || defined(__clang__)
#define POTTS_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define POTTS_ALWAYS_INLINE __forceinline
#else
#define POTTS_ALWAYS_INLINE inline
#endif

namespace potts {

class NodeDraw {
 public:
  // Largest model whose node is drawn from a single generator value.
  // At 32768 nodes a single value would already miss one: the running sums
  // are then exactly (n + 1) / 32768, the draw 1.0 reaches the total 1.0
  // without exceeding it and falls through to node 0, and no other value
  // lands on the last node, which would keep its random start for ever.
  static constexpr std::int32_t kSingleValueLimit = kGeneratorMax;

  NodeDraw(const double* node_probs, std::int32_t num_nodes);

  // 1 up to kSingleValueLimit nodes, 2 beyond, 0 without nodes.
  std::int32_t valuesPerDraw() const { return values_per_draw_; }

  // The draw by value, for a loop that keeps it in registers: it points
  // into the NodeDraw, which must outlive it.
  struct Lookup {
    const std::uint8_t* codes;   // null: no corrections
    const std::uint16_t* table;  // null: no table
    std::int32_t num_nodes;

    POTTS_ALWAYS_INLINE std::int32_t operator()(const std::int32_t* values) const {
      const std::int32_t v = values[0];
      if (codes != nullptr) {
        const std::int32_t estimate =
            static_cast<std::int32_t>(static_cast<std::int64_t>(v) * num_nodes / kGeneratorMax);
        const unsigned code = (codes[static_cast<std::size_t>(v) >> 2] >> ((v & 3) * 2)) & 3u;
        // Code 3, no sum above the draw: node 0.
        return (estimate + kCorrection[code]) & -static_cast<std::int32_t>(code != 3);
      }
      if (table != nullptr) return table[static_cast<std::size_t>(v)];
      return fromTwoValues(v, values[1], num_nodes);
    }
  };
  Lookup lookup() const {
    return {codes_.empty() ? nullptr : codes_.data(), table_.empty() ? nullptr : table_.data(), num_nodes_};
  }

  POTTS_ALWAYS_INLINE std::int32_t operator()(const std::int32_t* values) const { return lookup()(values); }

  // The node of a model of more than kSingleValueLimit nodes for its two
  // values a then b: floor((a * 32768 + b) * num_nodes / 2^30), exact in
  // 64-bit integers. It reaches every node of up to 2^30 nodes, the first
  // (a = b = 0) and the last (a = b = 32767) included.
  static std::int32_t fromTwoValues(std::int32_t a, std::int32_t b, std::int32_t num_nodes) {
    const std::uint64_t combined = (static_cast<std::uint64_t>(a) << 15) | static_cast<std::uint64_t>(b);
    return static_cast<std::int32_t>((combined * static_cast<std::uint64_t>(num_nodes)) >> 30);
  }

  // Where the draw of `value` will look, to be fetched ahead; null when it
  // looks nowhere outside the nearest cache.
  const void* lookedUp(std::int32_t value) const {
    return table_.empty() ? nullptr : table_.data() + value;
  }

 private:
  // Tests and benchmarks read the size of the tables.
  friend class MetropolisTestPeer;

  static constexpr std::int32_t kCorrection[4] = {0, -1, 1, 0};

  std::int32_t num_nodes_;
  std::int32_t values_per_draw_;
  std::vector<std::uint8_t> codes_;   // 2 bits per generator value
  std::vector<std::uint16_t> table_;  // generator value -> node
};

}  // namespace potts
