// Per-node tables stored flat: one offsets array of num_rows + 1 entries and
// one contiguous array of values, read as t[i][k]. One allocation per table
// keeps a node's rows adjacent in memory, which matters when a sampler visits
// random nodes of a graph of millions.
//
// Several tables with the same row lengths can share one offsets array (the
// local potentials, the proposal rows and the beliefs all have one entry per
// value of a node), which saves memory and a cache line per lookup.
//
// A default-constructed table is absent ("null"): it has no rows and tests
// false. reset() makes a table absent again.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace potts {

using RowOffsets = std::vector<std::size_t>;
using SharedRowOffsets = std::shared_ptr<const RowOffsets>;

// A row of a NodeTable: a pointer and a length, bounds-checked in debug builds.
template <class T>
class RowView {
 public:
  RowView(T* data, std::int32_t size) : data_(data), size_(size) {}
  T& operator[](std::int32_t k) const {
    assert(k >= 0 && k < size_);
    return data_[k];
  }
  std::int32_t size() const { return size_; }
  T* data() const { return data_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }

 private:
  T* data_;
  std::int32_t size_;
};

// Offsets for rows of the given lengths; a negative length counts as 0.
inline SharedRowOffsets rowOffsetsFromLengths(const std::int32_t* lengths,
                                              std::int32_t count) {
  auto offsets = std::make_shared<RowOffsets>();
  offsets->reserve(static_cast<std::size_t>(count > 0 ? count : 0) + 1);
  std::size_t total = 0;
  offsets->push_back(total);
  for (std::int32_t i = 0; i < count; ++i) {
    total += static_cast<std::size_t>(lengths[i] > 0 ? lengths[i] : 0);
    offsets->push_back(total);
  }
  return offsets;
}

template <class T>
class NodeTable {
 public:
  NodeTable() = default;

  // Rows laid out by `offsets`, every entry `fill`.
  NodeTable(SharedRowOffsets offsets, const T& fill)
      : offsets_(std::move(offsets)), values_(offsets_->back(), fill) {}

  // Rows laid out by `offsets` with the given values (offsets->back() of them).
  NodeTable(SharedRowOffsets offsets, std::vector<T> values)
      : offsets_(std::move(offsets)), values_(std::move(values)) {
    assert(values_.size() == offsets_->back());
  }

  // Convenience for small fixed tables (tests, examples).
  static NodeTable fromRows(const std::vector<std::vector<T>>& rows) {
    auto offsets = std::make_shared<RowOffsets>();
    std::vector<T> values;
    offsets->push_back(0);
    for (const auto& row : rows) {
      values.insert(values.end(), row.begin(), row.end());
      offsets->push_back(values.size());
    }
    return NodeTable(std::move(offsets), std::move(values));
  }

  explicit operator bool() const { return offsets_ != nullptr; }

  // Releases the table; it is absent afterwards.
  void reset() {
    offsets_.reset();
    values_.clear();
    values_.shrink_to_fit();
  }

  std::int32_t numRows() const {
    return offsets_ ? static_cast<std::int32_t>(offsets_->size() - 1) : 0;
  }
  std::int32_t rowLength(std::int32_t i) const {
    assert(offsets_ && i >= 0 && i < numRows());
    return static_cast<std::int32_t>((*offsets_)[i + 1] - (*offsets_)[i]);
  }

  RowView<T> operator[](std::int32_t i) {
    return RowView<T>(values_.data() + (*offsets_)[i], rowLength(i));
  }
  RowView<const T> operator[](std::int32_t i) const {
    return RowView<const T>(values_.data() + (*offsets_)[i], rowLength(i));
  }

  // The flat storage, rows in order.
  T* data() { return values_.data(); }
  const T* data() const { return values_.data(); }
  std::size_t numEntries() const { return values_.size(); }
  // offsets()[i] is where row i starts in data(); offsets()[numRows()] is numEntries().
  const SharedRowOffsets& offsets() const { return offsets_; }

 private:
  SharedRowOffsets offsets_;
  std::vector<T> values_;
};

}  // namespace potts
