// The compact form of the model:
//
//   pottsAnneal(W, [], local, temp, burning_time, ...)
//
// W is a sparse num_nodes x num_nodes weight matrix (double or logical),
// local a K x num_nodes double matrix whose column i holds node i's K
// potentials (or the cell array of the cell form). The call means what
// [adjMat, lambda] = pottsGraph(W) followed by the call on the cell arrays
// means: node i's neighbours are the rows of column i's nonzero entries,
// in increasing order, and their weights are those entries (1 for a
// logical W's); an entry stored as zero is no edge. W must be symmetric,
// exactly, with a zero diagonal and finite entries, and lambda must be [].
//
// The readers take the host's compressed columns and matrix where they lie
// and write the model's tables from them directly: a pass over W checks
// it, and its columns become the graph and the weights; a pass over local
// checks it, and its columns become the potentials. Every check of W and
// of a local matrix comes before any table of the model's size is made,
// so that a refused call costs nothing of that size.
//
// The adapter of gateway/gateway.h answers, besides what the cell form
// needs:
//
//   bool isSparse(Array) const;
//   Sparse sparse(Array) const;   // SparseColumns<its index type> (gateway/intake.h)
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gateway/intake.h"
#include "model/MRF.h"
#include "model/types.h"

namespace potts {
namespace gateway {

// Messages of the compact form, in the order of its checks. The positions
// are 1-based, W(row,column) and local(label,node) as the caller indexes
// them.
inline constexpr char kWeightsNotSquare[] =
    "W must be a square sparse matrix, num_nodes x num_nodes, not %llu x %llu";
inline constexpr char kWeightsNotReal[] =
    "W must be a real sparse matrix of doubles or logicals, not complex";
inline constexpr char kWeightNotFinite[] = "W(%d,%d) must be a finite weight, not NaN or Inf";
inline constexpr char kWeightOnDiagonal[] =
    "W(%d,%d) must be 0: the diagonal of W must be zero (a node cannot be its own neighbour)";
inline constexpr char kWeightsNotSymmetric[] = "W must be symmetric: W(%d,%d) is %s but W(%d,%d) is %s";
inline constexpr char kPotentialsNotColumns[] =
    "local must be a num_values x num_nodes matrix beside a sparse W, one column per node of W "
    "(%d), not %s";
inline constexpr char kPotentialsNotDoubles[] =
    "local must be a real, full double matrix (num_values x num_nodes) or a 1x(num_nodes) cell "
    "array beside a sparse W";
inline constexpr char kPotentialsWithoutRows[] =
    "local must hold at least one potential per node: it is 0 x %d";
inline constexpr char kMatrixPotential[] =
    "local(%d,%d) must be a potential >= 0, not NaN or negative";
inline constexpr char kLambdaNotEmpty[] =
    "lambda must be [] beside a sparse W, whose entries are the weights";

// ---- W.

// W as the checks found it: the host's columns (kept alive with it), and
// how many of its stored entries are zeros, which are no edge.
template <class Host>
struct WeightMatrix {
  typename Host::Sparse columns;
  std::int32_t num_nodes = 0;
  std::size_t stored = 0;
  std::size_t zeros = 0;
};

// Entry k's weight: a double W's value, or 1 and 0 for a logical W's true
// and false.
struct DoubleEntries {
  const double* values;
  double operator()(std::size_t k) const { return values[k]; }
};
struct LogicalEntries {
  const unsigned char* flags;
  double operator()(std::size_t k) const { return flags[k] != 0 ? 1.0 : 0.0; }
};

// f(entries) with the entries of W's type, so that each pass is compiled
// for one of them.
template <class Columns, class F>
decltype(auto) withEntries(const Columns& columns, F&& f) {
  if (columns.type == SparseType::kLogical) return f(LogicalEntries{columns.flags});
  return f(DoubleEntries{columns.values});
}

// Columns up to this long are searched from their start: a grid's or a
// mesh's, whose few rows lie in one or two cache lines.
constexpr std::size_t kLongestScannedColumn = 16;

// W(row, col), 0 where column col stores no entry in that row: a search of
// the column's increasing rows.
template <class Index, class Entries>
inline double entryAt(const Index* rows, const Index* starts, std::size_t row, std::size_t col,
                      const Entries& entry) {
  const Index* begin = rows + static_cast<std::size_t>(starts[col]);
  const Index* end = rows + static_cast<std::size_t>(starts[col + 1]);
  const Index wanted = static_cast<Index>(row);
  const Index* found = begin;
  if (static_cast<std::size_t>(end - begin) <= kLongestScannedColumn) {
    // The rows before the one wanted, counted without a branch per row.
    std::size_t before = 0;
    for (const Index* r = begin; r != end; ++r) before += *r < wanted ? 1 : 0;
    found = begin + before;
  } else {
    found = std::lower_bound(begin, end, wanted);
  }
  if (found == end || static_cast<std::size_t>(*found) != row) return 0.0;
  return entry(static_cast<std::size_t>(found - rows));
}

// A weight in the fewest digits that read back as the same double.
struct ShownWeight {
  char text[32];
  explicit ShownWeight(double value) {
    for (int digits = 15; digits <= 17; ++digits) {
      std::snprintf(text, sizeof text, "%.*g", digits, value);
      if (std::strtod(text, nullptr) == value) return;
    }
  }
};

// The first position in column order at which W and its transpose differ,
// as find(W ~= W.', 1) names it: of a differing pair, the entry below the
// diagonal.
template <class Index, class Entries>
[[noreturn]] void failAsymmetric(const Index* rows, const Index* starts, std::int32_t n,
                                 const Entries& entry) {
  std::size_t first_row = 0;
  std::size_t first_col = static_cast<std::size_t>(n);
  for (std::size_t col = 0; col < static_cast<std::size_t>(n); ++col) {
    const std::size_t end = static_cast<std::size_t>(starts[col + 1]);
    for (std::size_t k = static_cast<std::size_t>(starts[col]); k < end; ++k) {
      const std::size_t row = static_cast<std::size_t>(rows[k]);
      const double weight = entry(k);
      if (weight == 0.0 || row == col || entryAt(rows, starts, col, row, entry) == weight) continue;
      const std::size_t below_col = std::min(row, col);
      const std::size_t below_row = std::max(row, col);
      if (below_col < first_col || (below_col == first_col && below_row < first_row)) {
        first_col = below_col;
        first_row = below_row;
      }
    }
  }
  if (first_col == static_cast<std::size_t>(n))
    throw std::logic_error("W was found asymmetric, but no differing pair");
  const ShownWeight below(entryAt(rows, starts, first_row, first_col, entry));
  const ShownWeight above(entryAt(rows, starts, first_col, first_row, entry));
  failf(kWeightsNotSymmetric, static_cast<int>(first_row + 1), static_cast<int>(first_col + 1),
        below.text, static_cast<int>(first_col + 1), static_cast<int>(first_row + 1), above.text);
}

// The entries in column order: the first one that is not finite fails at
// once; then the first nonzero one on the diagonal, then the first pair
// that differs (failAsymmetric). W is symmetric when every nonzero entry
// above the diagonal has its equal below it and there are as many nonzero
// entries below as above, so that the pairs take in all of them. Only the
// mirrors of the entries above are searched for: they lie in earlier
// columns, which the pass has just read (on a grid or a mesh, still in the
// caches). Returns the count of stored zeros.
template <class Index, class Entries>
std::size_t checkWeightValues(const Index* rows, const Index* starts, std::int32_t n,
                              const Entries& entry) {
  std::size_t zeros = 0;
  std::size_t above = 0;
  std::size_t below = 0;
  std::int32_t diagonal = -1;
  bool unpaired = false;
  for (std::int32_t col = 0; col < n; ++col) {
    const std::size_t end = static_cast<std::size_t>(starts[col + 1]);
    for (std::size_t k = static_cast<std::size_t>(starts[col]); k < end; ++k) {
      const double weight = entry(k);
      if (weight == 0.0) {
        ++zeros;
        continue;
      }
      const std::size_t row = static_cast<std::size_t>(rows[k]);
      const std::size_t column = static_cast<std::size_t>(col);
      if (!std::isfinite(weight)) failf(kWeightNotFinite, static_cast<int>(row + 1), col + 1);
      if (row < column) {
        ++above;
        unpaired = unpaired || !(entryAt(rows, starts, column, row, entry) == weight);
      } else if (row > column) {
        ++below;
      } else if (diagonal < 0) {
        diagonal = col;
      }
    }
  }
  if (diagonal >= 0) failf(kWeightOnDiagonal, diagonal + 1, diagonal + 1);
  if (unpaired || above != below) failAsymmetric(rows, starts, n, entry);
  return zeros;
}

// W, checked: its shape and size, its class, then its values.
template <class Host>
WeightMatrix<Host> readWeights(const Host& host, typename Host::Array weights) {
  const Shape shape = host.shape(weights);
  if (shape.ndims != 2 || shape.rows != shape.cols) failf(kWeightsNotSquare, shape.rows, shape.cols);
  WeightMatrix<Host> matrix;
  matrix.num_nodes = toCount(shape.cols, {"W", kWholeArgument});
  matrix.columns = host.sparse(weights);
  if (matrix.columns.type == SparseType::kNone) fail(kWeightsNotReal);
  const auto* rows = matrix.columns.row_index;
  const auto* starts = matrix.columns.column_starts;
  matrix.stored = static_cast<std::size_t>(starts[matrix.num_nodes]);
  matrix.zeros = withEntries(matrix.columns, [&](const auto& entry) {
    return checkWeightValues(rows, starts, matrix.num_nodes, entry);
  });
  return matrix;
}

// The graph of W: node i's neighbours are the rows of column i's nonzero
// entries, in their (increasing) order. Without stored zeros the host's
// columns are the graph's rows as they are.
template <class Host>
AdjacencyList adjacencyOf(const WeightMatrix<Host>& matrix) {
  const auto* rows = matrix.columns.row_index;
  const auto* starts = matrix.columns.column_starts;
  const std::size_t n = static_cast<std::size_t>(matrix.num_nodes);
  auto offsets = std::make_shared<RowOffsets>();
  std::vector<std::int32_t> neighbours;
  if (matrix.zeros == 0) {
    offsets->assign(starts, starts + n + 1);
    neighbours.assign(rows, rows + matrix.stored);
  } else {
    offsets->reserve(n + 1);
    offsets->push_back(0);
    neighbours.reserve(matrix.stored - matrix.zeros);
    withEntries(matrix.columns, [&](const auto& entry) {
      for (std::size_t col = 0; col < n; ++col) {
        const std::size_t end = static_cast<std::size_t>(starts[col + 1]);
        for (std::size_t k = static_cast<std::size_t>(starts[col]); k < end; ++k)
          if (entry(k) != 0.0) neighbours.push_back(static_cast<std::int32_t>(rows[k]));
        offsets->push_back(neighbours.size());
      }
    });
  }
  return AdjacencyList(std::move(offsets), std::move(neighbours));
}

// The weights of W's nonzero entries, in the graph's order.
template <class Host>
std::vector<double> weightsOf(const WeightMatrix<Host>& matrix) {
  const auto& columns = matrix.columns;
  if (matrix.zeros == 0 && columns.type == SparseType::kDouble)
    return std::vector<double>(columns.values, columns.values + matrix.stored);
  if (matrix.zeros == 0) return std::vector<double>(matrix.stored, 1.0);
  std::vector<double> weights;
  weights.reserve(matrix.stored - matrix.zeros);
  withEntries(columns, [&](const auto& entry) {
    for (std::size_t k = 0; k < matrix.stored; ++k) {
      const double weight = entry(k);
      if (weight != 0.0) weights.push_back(weight);
    }
  });
  return weights;
}

// ---- local as a matrix.

// local, checked: the host's numbers (kept alive with it) and its row
// count, every node's number of labels.
template <class Host>
struct PotentialMatrix {
  typename Host::Numbers numbers;
  std::int32_t values_per_node = 0;
  std::size_t count = 0;
};

// "2 x 4", or "a 3-dimensional array".
struct ShownShape {
  char text[64];
  explicit ShownShape(const Shape& shape) {
    if (shape.ndims == 2)
      std::snprintf(text, sizeof text, "%llu x %llu", shape.rows, shape.cols);
    else
      std::snprintf(text, sizeof text, "a %llu-dimensional array", shape.ndims);
  }
};

// Its shape, then its class (when it holds any values), its rows, its
// values in column order: node by node, as the cell form reads them.
template <class Host>
PotentialMatrix<Host> readPotentialMatrix(const Host& host, typename Host::Array local,
                                          std::int32_t num_nodes) {
  const Shape shape = host.shape(local);
  if (shape.ndims != 2 || !hasColumns(shape, num_nodes))
    failf(kPotentialsNotColumns, num_nodes, ShownShape(shape).text);
  PotentialMatrix<Host> matrix;
  matrix.values_per_node = toCount(shape.rows, {"local", kWholeArgument});
  const std::size_t k = static_cast<std::size_t>(matrix.values_per_node);
  matrix.count = k * static_cast<std::size_t>(num_nodes);
  if (matrix.count > 0) {
    matrix.numbers = host.numbers(local);
    if (matrix.numbers.type != NumberType::kDouble) fail(kPotentialsNotDoubles);
  }
  if (num_nodes > 0 && k == 0) failf(kPotentialsWithoutRows, num_nodes);
  const double* potentials = static_cast<const double*>(matrix.numbers.data);
  for (std::size_t n = 0; n < matrix.count; ++n)
    if (!(potentials[n] >= 0.0))
      failf(kMatrixPotential, static_cast<int>(n % k + 1), static_cast<int>(n / k + 1));
  return matrix;
}

// Every node gets the matrix's rows as its labels, column i as its
// potentials.
template <class Host>
void setPotentials(MRF& model, const PotentialMatrix<Host>& matrix) {
  model.num_values.assign(static_cast<std::size_t>(model.num_nodes), matrix.values_per_node);
  const double* potentials = static_cast<const double*>(matrix.numbers.data);
  model.local = NodeTable<double>(rowOffsetsFromLengths(model.num_values.data(), model.num_nodes),
                                  std::vector<double>(potentials, potentials + matrix.count));
}

// ---- lambda.

// W holds the weights; lambda is [] (any array of 0 x 0).
template <class Host>
void checkNoLambda(const Host& host, typename Host::Array lambda) {
  const Shape shape = host.shape(lambda);
  if (!(shape.ndims == 2 && shape.rows == 0 && shape.cols == 0)) fail(kLambdaNotEmpty);
}

}  // namespace gateway
}  // namespace potts
