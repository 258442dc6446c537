/*
 * Builds and maintains one fixed-stride byte record per node, filled from a model's adjacency,
 * weight classes and local potentials. A layout is chosen first and passed to the constructor,
 * which writes headers and neighbour slots; classes and potentials stay zero until later calls
 * fill them. Every write finds its record through placeOf, so the same code serves node order and
 * renumbered order. Whether the potentials are up to date is judged by comparing change counters
 * with the model's, not by comparing values.
 */
#include "inference/step/node_records.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "common/shared_ranges.h"

namespace potts {

namespace {

constexpr std::size_t kNeighboursAt = sizeof(RecordHeader);

// Needs a nonzero unit, which need not be a power of two: 42 bytes in units of 8 give 49 / 8 * 8 =
// 48.
std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

struct SlotLayout {
  std::size_t classes_at;
  std::size_t potentials_at;
  std::size_t size;
};

// Offset 0 can stand for an absent part because the header always occupies it. Six weighted slots
// and two potentials give neighbours at 12, classes at 36, potentials at 48 and a size of 64.
SlotLayout layoutWithSlots(std::int32_t slots, bool weight_slots, std::int32_t inline_values) {
  const std::size_t after_neighbours = kNeighboursAt + static_cast<std::size_t>(slots) * sizeof(std::int32_t);
  const std::size_t classes_at = weight_slots ? after_neighbours : 0;
  std::size_t end = weight_slots ? after_neighbours + static_cast<std::size_t>(slots) * sizeof(std::uint16_t)
                                 : after_neighbours;
  std::size_t potentials_at = 0;
  if (inline_values > 0) {
    // An odd number of 4-byte or 2-byte slots can end off an 8-byte boundary, so the doubles start
    // at the next one.
    potentials_at = roundUp(end, sizeof(double));
    end = potentials_at + static_cast<std::size_t>(inline_values) * sizeof(double);
  }
  return {classes_at, potentials_at, end};
}

}  // namespace

bool NodeRecords::fit(const PottsMRF& model) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // Below the limit, even the end offset of the last row fits the header's 32-bit fields, so the
  // casts in writeRecord lose nothing.
  return model.adj->numEntries() < kLimit && model.local.numEntries() < kLimit;
}

NodeRecords::Layout NodeRecords::layoutFor(const PottsMRF& model, bool weight_slots) {
  const AdjacencyList& adj = *model.adj;
  const RowOffsets& local_offsets = *model.local.offsets();
  const std::int32_t num_nodes = model.num_nodes;
  std::int32_t max_degree = 0;
  for (std::int32_t i = 0; i < num_nodes; ++i) max_degree = std::max(max_degree, adj.rowLength(i));

  // The potentials go in when every node has the same few values.
  const std::size_t k = num_nodes > 0 ? local_offsets[1] - local_offsets[0] : 0;
  bool same_count = k >= 1 && k <= static_cast<std::size_t>(kMaxInlineValues);
  // Running to i == num_nodes checks the end of the last row too. Equality with i * k also proves
  // that row i starts at i * k, which the copying in renumber and refreshPotentials relies on.
  for (std::int32_t i = 0; same_count && i <= num_nodes; ++i)
    same_count = local_offsets[static_cast<std::size_t>(i)] == static_cast<std::size_t>(i) * k;
  const std::int32_t inline_values = same_count ? static_cast<std::int32_t>(k) : 0;

  // As many slots as fit in the lines that four (or the longest list, if
  // shorter) need: most lists of a grid, a volume or a sparse graph fit.
  const std::int32_t fewest = std::min(max_degree, 4);
  const std::size_t lines =
      roundUp(layoutWithSlots(fewest, weight_slots, inline_values).size, kCacheLineBytes);
  // Extra slots only use up padding and never add a line. With 64-byte lines, degree 6, weights
  // and two values, four slots need 56 bytes; five and six both need 64, so the record ends with
  // six.
  std::int32_t slots = fewest;
  while (slots < std::min(max_degree, kMaxSlots) &&
         layoutWithSlots(slots + 1, weight_slots, inline_values).size <= lines)
    ++slots;
  const SlotLayout layout = layoutWithSlots(slots, weight_slots, inline_values);
  return {lines, slots, layout.classes_at, layout.potentials_at};
}

NodeRecords::NodeRecords(const PottsMRF& model, const Layout& layout, bool huge_pages)
    : num_nodes_(model.num_nodes),
      layout_(layout),
      inline_values_(layout.potentials_at != 0 && model.num_nodes > 0
                         ? model.local.numEntries() / static_cast<std::size_t>(model.num_nodes)
                         : 0),
      bytes_(LargeArrayAllocator<unsigned char>(huge_pages)) {
  // Sized once and never resized afterwards, so the address that isCopyOf compares stays the same
  // for this object.
  bytes_.assign(static_cast<std::size_t>(num_nodes_) * stride(), 0);
  for (std::int32_t i = 0; i < num_nodes_; ++i) writeRecord(model, i);
}

void NodeRecords::writeRecord(const PottsMRF& model, std::int32_t i) {
  const std::size_t* adj_offsets = model.adj->offsets()->data();
  const std::int32_t* neighbours = model.adj->data();
  const RowOffsets& local_offsets = *model.local.offsets();
  unsigned char* record = bytes_.data() + placeOf(i) * stride();
  const std::size_t first = adj_offsets[i];
  const std::size_t degree = adj_offsets[i + 1] - first;
  // The degree is capped, not truncated: a list of 70000 is stored as 65535, where a plain cast
  // would leave 4464.
  const RecordHeader header{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(local_offsets[i]),
                            static_cast<std::uint16_t>(std::min<std::size_t>(degree, kLongList)),
                            static_cast<std::uint16_t>(local_offsets[i + 1] - local_offsets[i])};
  std::memcpy(record, &header, sizeof header);
  auto* slot = reinterpret_cast<std::int32_t*>(record + kNeighboursAt);
  for (std::int32_t p = 0; p < slots(); ++p)
    slot[p] = static_cast<std::int32_t>(placeOf(static_cast<std::size_t>(p) < degree ? neighbours[first + p] : i));
}

// The refusal check comes before any write, so a false return leaves the records intact.
bool NodeRecords::renumber(const std::int32_t* places, const std::int32_t* nodes, PottsMRF& model, ThreadTeam* team) {
  const std::size_t* adj_offsets = model.adj->offsets()->data();
  for (std::int32_t i = 0; i < num_nodes_; ++i)
    // Such a list's length is read from the adjacency by the node's number.
    if (adj_offsets[i + 1] - adj_offsets[i] >= kLongList) return false;
  // Must be set before the writes, since placeOf uses it both to find each record and to translate
  // its neighbours.
  places_ = places;
  // Each record written afresh at its place, from the model (the weight
  // classes and potentials as they were), shared out place by place.
  const double* local = model.local.data();
  const std::size_t k = inline_values_;
  // Old records can be overwritten in place because nothing is read back from them. Since nodes
  // inverts places, writeRecord lands on place p, and ranges of p touch separate records.
  shareOut(team, static_cast<std::size_t>(num_nodes_), [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const std::int32_t node = nodes[p];
      writeRecord(model, node);
      // Comes after writeRecord, because writeClasses takes the degree and first entry from the
      // header now at that place.
      if (classes_ != nullptr) writeClasses(node);
      if (k > 0) std::memcpy(bytes_.data() + p * stride() + potentialsAt(), local + static_cast<std::size_t>(node) * k,
                             k * sizeof(double));
    }
  });
  // The copy's address and stride are unchanged; only the order of its rows differs.
  if (isCopyOf(model)) model.potentials_copy.places = places;
  return true;
}

void NodeRecords::writeClasses(std::int32_t i) {
  unsigned char* record = bytes_.data() + placeOf(i) * stride();
  RecordHeader header;
  std::memcpy(&header, record, sizeof header);
  auto* slot = reinterpret_cast<std::uint16_t*>(record + classesAt());
  // Padding slots get class 0, a valid index; they name the node itself, whose label cannot differ
  // from its own.
  for (std::int32_t p = 0; p < slots(); ++p)
    slot[p] = static_cast<std::uint32_t>(p) < header.degree ? classes_[header.first_entry + p] : 0;
}

void NodeRecords::setClasses(const std::uint16_t* classes) {
  // Without room for classes, hasClasses() stays false.
  if (classesAt() == 0) return;
  classes_ = classes;
  for (std::int32_t i = 0; i < num_nodes_; ++i) writeClasses(i);
  classes_set_ = true;
}

bool NodeRecords::potentialsCurrent(const PottsMRF& model) const {
  if (potentialsAt() == 0) return false;
  // A refresh made at change 3 stops counting once the counter reads 4.
  if (potentials_valid_ && potentials_of_change_ == model.temperature_changes) return true;
  // Written by the model's change of temperature itself.
  return isCopyOf(model) && model.copy_of_change == model.temperature_changes;
}

void NodeRecords::beCopyOf(PottsMRF& model) {
  if (potentialsAt() == 0) return;
  // Replaces whatever copy the model had registered; the earlier owner's stopBeingCopyOf then does
  // nothing, as isCopyOf no longer holds for it.
  model.potentials_copy = {bytes_.data() + potentialsAt(), stride(), inline_values_, places_};
  // Not yet written: an earlier copy at the same address was another's.
  model.copy_of_change = model.temperature_changes - 1;
}

void NodeRecords::stopBeingCopyOf(PottsMRF& model) const {
  if (isCopyOf(model)) model.potentials_copy = {};
}

bool NodeRecords::isCopyOf(const PottsMRF& model) const {
  return potentialsAt() != 0 && model.potentials_copy.rows == bytes_.data() + potentialsAt();
}

void NodeRecords::refreshPotentials(const PottsMRF& model, ThreadTeam* team) {
  if (potentialsAt() == 0) return;
  const double* local = model.local.data();
  const std::size_t k = num_nodes_ > 0 ? model.local.numEntries() / static_cast<std::size_t>(num_nodes_) : 0;
  unsigned char* records = bytes_.data();
  const std::size_t at = potentialsAt();
  const std::size_t bytes_per_record = stride();
  // Ranges are of nodes here, not places; distinct nodes have distinct places, so no two ranges
  // write the same record.
  shareOut(team, static_cast<std::size_t>(num_nodes_), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      std::memcpy(records + placeOf(static_cast<std::int32_t>(i)) * bytes_per_record + at, local + i * k,
                  k * sizeof(double));
  });
  potentials_valid_ = true;
  // Ties the copy to the current temperature, so a later change makes it stale without any call
  // here.
  potentials_of_change_ = model.temperature_changes;
}

}  // namespace potts
