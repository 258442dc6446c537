// What every reader of the gateway's arguments shares: what a host-array
// adapter reports of an array (its shape, the type of its numbers, a sparse
// array's compressed columns), the argument errors and their funnel, and
// the reading of numbers of any numeric class as doubles. The readers of
// the five arguments are in gateway/gateway.h, those of the compact form's
// weight matrix and potential matrix in gateway/compact.h, those of the
// options in gateway/options.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

namespace potts {
namespace gateway {

// Messages of the checks on numbers. %s is an argument's name with its
// 1-based cell number, such as "local{3}".
inline constexpr char kNotRealNumbers[] =
    "%s must be a real, full numeric array (double, single or an integer class)";
inline constexpr char kTooLarge[] = "%s is too large: a dimension exceeds 2147483647";

// ---- What an adapter reports.

// The shape tests look at the number of dimensions, the row count and the
// column count. An unset cell (which MATLAB hands over as a null array)
// counts as the empty 0 x 0 array that it shows as.
struct Shape {
  unsigned long long ndims;
  unsigned long long rows;
  unsigned long long cols;

  bool isRow() const { return ndims == 2 && rows == 1; }
  bool isColumn() const { return ndims == 2 && cols == 1; }
};

// The element type of a real full numeric array; kNone for anything whose
// values the gateway does not read (complex, sparse, logical, char, cell...).
enum class NumberType { kNone, kDouble, kSingle, kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32, kInt64, kUInt64 };

// An adapter's Numbers holds at least these two.
struct NumberData {
  NumberType type = NumberType::kNone;
  const void* data = nullptr;
};

// The element type of a sparse array whose entries the gateway reads; kNone
// for a complex one (or any other class a host might have).
enum class SparseType { kNone, kDouble, kLogical };

// A sparse matrix as the host stores it, in compressed columns: column j's
// entries are k = column_starts[j] .. column_starts[j + 1] - 1, in the rows
// row_index[k] (0-based, increasing within a column), with the values
// values[k] (kDouble) or flags[k] (kLogical, nonzero for true). `Index` is
// the host's index type (mwIndex, octave_idx_type). An adapter's Sparse
// holds at least these, and keeps what they point into alive while it lives.
template <class Index>
struct SparseColumns {
  SparseType type = SparseType::kNone;
  const Index* row_index = nullptr;
  const Index* column_starts = nullptr;
  const double* values = nullptr;
  const unsigned char* flags = nullptr;
};

// ---- Failures (gateway/gateway.cpp).

// Long enough for every message of the gateway with its numbers filled in.
constexpr std::size_t kMessageCapacity = 512;

// An argument error on its way to the error funnel. Holds its text itself,
// so that the message needs no allocation of its own and outlives nothing
// of the call (the run-time still allocates the exception object).
struct ArgumentError {
  char text[kMessageCapacity];
};

[[noreturn]] void failf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
[[noreturn]] void fail(const char* message);

// Where numbers come from, for the messages: an argument, and a 0-based cell
// number or kWholeArgument.
constexpr std::int32_t kWholeArgument = -1;
struct Source {
  const char* argument;
  std::int32_t cell;
};
[[noreturn]] void failAt(const char* format, Source source);

// A dimension value as a 32-bit count.
inline std::int32_t toCount(unsigned long long value, Source source) {
  if (value > 2147483647ull) failAt(kTooLarge, source);
  return static_cast<std::int32_t>(value);
}

inline bool hasColumns(const Shape& shape, std::int32_t count) {
  return count >= 0 && shape.cols == static_cast<unsigned long long>(count);
}

// How a call ended. The message of kArgumentError (an argument error or a
// failure of the module) is message(); kHostEnded carries the host's own
// exception; kInterrupted means the user asked the host to stop the call.
enum class CallEnd { kCompleted, kArgumentError, kHostEnded, kInterrupted };
struct CallOutcome {
  CallEnd end = CallEnd::kCompleted;
  std::exception_ptr host_exception;
};

// The text of the last kArgumentError. It lives outside the call so that
// nothing of the call needs to survive the error.
const char* message();
void keepMessage(const char* text);
void keepInternalFailure(const char* what);

// ---- The readers.

template <class T, class Store>
void storeEach(const void* data, std::size_t count, Store& store) {
  const T* values = static_cast<const T*>(data);
  for (std::size_t k = 0; k < count; ++k)
    store(static_cast<std::int32_t>(k), static_cast<double>(values[k]));
}

// Calls store(k, value) for k = 0 .. count - 1 with the array's values in
// column order, each converted to double. Real full arrays of every numeric
// class are read by value; anything else would be misread (or read past its
// end), so it ends the call. Nothing is asked of the array when no value is
// to be read.
template <class Host, class Store>
void readNumbers(const Host& host, typename Host::Array array, std::size_t count, Source source,
                 Store store) {
  if (count == 0) return;
  const auto numbers = host.numbers(array);
  const void* data = numbers.data;
  switch (numbers.type) {
    case NumberType::kDouble: return storeEach<double>(data, count, store);
    case NumberType::kSingle: return storeEach<float>(data, count, store);
    case NumberType::kInt8: return storeEach<std::int8_t>(data, count, store);
    case NumberType::kUInt8: return storeEach<std::uint8_t>(data, count, store);
    case NumberType::kInt16: return storeEach<std::int16_t>(data, count, store);
    case NumberType::kUInt16: return storeEach<std::uint16_t>(data, count, store);
    case NumberType::kInt32: return storeEach<std::int32_t>(data, count, store);
    case NumberType::kUInt32: return storeEach<std::uint32_t>(data, count, store);
    case NumberType::kInt64: return storeEach<std::int64_t>(data, count, store);
    case NumberType::kUInt64: return storeEach<std::uint64_t>(data, count, store);
    case NumberType::kNone: break;
  }
  failAt(kNotRealNumbers, source);
}

// An argument's room is made only once its class is known to pass: a sparse
// array of a billion elements costs the caller almost nothing, and its copy
// here gigabytes.
template <class Host>
void checkClass(const Host& host, typename Host::Array array, std::size_t count, Source source) {
  if (count > 0 && host.numbers(array).type == NumberType::kNone) failAt(kNotRealNumbers, source);
}

}  // namespace gateway
}  // namespace potts
