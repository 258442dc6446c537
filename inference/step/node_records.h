// NodeRecords: what a Potts step reads of its node, in one record per node,
// so that a step on a model of millions of nodes needs one or two memory
// lines for it instead of a chain of dependent loads through the offsets,
// the neighbour list and the potential rows.
//
// A record holds, at a fixed stride (a whole number of cache lines):
// - the node's degree, its first adjacency entry, its number of values and
//   where its row starts in the model's local potentials;
// - the first `slots` neighbours of its list; the slots past the end of a
//   shorter list hold the node itself, whose label the step has just read,
//   so that reading them costs nothing and never runs into another row (a
//   longer list goes on in the adjacency itself);
// - with weights that differ, the weight class of each slot (set once the
//   pair factors have found the classes);
// - when every node has the same few values, its local potentials as the
//   model stores them at one temperature, refreshed by refreshPotentials().
//
// The records lie in the order of the node numbers, or of places that the
// sampler gives them (renumber).
//
// The graph, the label counts and the weights must not change while the
// records exist; the temperature may.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/large_array.h"
#include "common/thread_team.h"
#include "model/PottsMRF.h"

namespace potts {

// 12 bytes, so that a 64-byte record of a 2-label model holds the six
// neighbours of a volume with their weight classes.
struct RecordHeader {
  std::uint32_t first_entry;
  std::uint32_t local_row;
  // kLongList for a list of that length or more: the step reads the length
  // from the adjacency.
  std::uint16_t degree;
  std::uint16_t values;
};
constexpr std::uint16_t kLongList = 0xFFFF;

class NodeRecords {
 public:
  // Whether records can describe `model`: its adjacency entries and local
  // potentials are numbered in 32 bits.
  static bool fit(const PottsMRF& model);

  // Where a record's parts lie.
  struct Layout {
    std::size_t stride = 0;         // bytes of one record
    std::int32_t slots = 0;
    std::size_t classes_at = 0;     // 0: no weight classes
    std::size_t potentials_at = 0;  // 0: no potentials
  };
  // The layout of `model`'s records; with `weight_slots`, room for a weight
  // class per slot.
  static Layout layoutFor(const PottsMRF& model, bool weight_slots);

  // The records of `model`'s nodes, laid out as layoutFor(model, ...) gave.
  NodeRecords(const PottsMRF& model, const Layout& layout, bool huge_pages);

  // Moves node i's record to place places[i] (a permutation, with nodes[p]
  // the node at place p; `places` must outlive the records) and has the
  // slots name places: the steps then read the records and the label cells
  // by place. The records are written afresh, shared out on `team` where
  // there is one, their weight classes and potentials as they were; the
  // model's copy of its potentials follows. Refused (false, nothing
  // changed) where a list is kLongList or longer.
  bool renumber(const std::int32_t* places, const std::int32_t* nodes, PottsMRF& model, ThreadTeam* team);
  // Each node's place, null while the records lie in the node numbers'
  // order.
  const std::int32_t* places() const { return places_; }
  // Where node `node`'s record (and the sampler's label cell) lies.
  std::size_t placeOf(std::int32_t node) const {
    return static_cast<std::size_t>(places_ != nullptr ? places_[node] : node);
  }

  // Writes every slot's weight class from `classes`, one per adjacency
  // entry; the table must outlive the records (renumber reads it again).
  void setClasses(const std::uint16_t* classes);
  bool hasClasses() const { return classes_set_; }

  // Whether the records hold potentials at all, and whether they hold the
  // model's as it stores them now.
  bool holdsPotentials() const { return layout_.potentials_at != 0; }
  bool potentialsCurrent(const PottsMRF& model) const;
  // Has the model write its potentials into the records at each change of
  // temperature, in the same pass as its own table (PottsMRF's
  // potentials_copy), until stopBeingCopyOf; the records must outlive
  // that. Nothing when the records hold no potentials.
  void beCopyOf(PottsMRF& model);
  void stopBeingCopyOf(PottsMRF& model) const;
  bool isCopyOf(const PottsMRF& model) const;
  // Copies the model's potentials as it stores them now, shared out on
  // `team` where there is one.
  void refreshPotentials(const PottsMRF& model, ThreadTeam* team = nullptr);

  const unsigned char* data() const { return bytes_.data(); }
  std::size_t stride() const { return layout_.stride; }
  std::int32_t slots() const { return layout_.slots; }
  std::size_t classesAt() const { return layout_.classes_at; }
  std::size_t potentialsAt() const { return layout_.potentials_at; }
  // Bytes taken from the allocator.
  std::size_t bytes() const { return bytes_.get_allocator().allocatedBytes(bytes_.capacity()); }

  // Values per node up to which the potentials go into the records: the
  // step reads two of them, which a longer row spreads over lines of its own.
  static constexpr std::int32_t kMaxInlineValues = 16;
  // Most neighbours a record holds.
  static constexpr std::int32_t kMaxSlots = 8;

 private:
  // Node i's header and slots, and its slots' weight classes, at its place.
  void writeRecord(const PottsMRF& model, std::int32_t i);
  void writeClasses(std::int32_t i);

  std::int32_t num_nodes_ = 0;
  const std::int32_t* places_ = nullptr;
  Layout layout_;
  std::size_t inline_values_ = 0;  // potentials per record
  bool classes_set_ = false;
  const std::uint16_t* classes_ = nullptr;  // the table setClasses wrote from
  bool potentials_valid_ = false;
  std::uint64_t potentials_of_change_ = 0;  // the model's temperature_changes when copied
  LargeArray<unsigned char> bytes_;
};

}  // namespace potts
