// The stand-in's arrays: the mx functions of hosts/mex/include/mex.h and the
// builders of testhost.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "tests/testhost/host_state.h"

namespace testhost {

namespace {

// Owns each array a running call has created, and the mxCreate functions, mxDestroyArray and
// mxSetFieldByNumber work on this one list. An array enters through keepForCall and leaves when it
// is destroyed, when it becomes a struct's field, or when endArena hands the rest to call(). The
// builders in namespace testhost return an owning Array and bypass the list, so arguments a test
// builds are not the call's to destroy or to give away. The list is a plain global without a lock,
// so calls must not overlap.
std::vector<Array> arena;

// These widths must agree with the types storeValues writes, since numeric sizes its buffer here
// and fills it there. Cells, structs and the other classes without plain values give 0.
std::size_t elementBytes(mxClassID class_id) {
  switch (class_id) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    default: return 0;
  }
}

bool isNumericClass(mxClassID class_id) {
  // A range test, which relies on mex.h numbering the numeric classes without a gap from double to
  // uint64.
  return class_id >= mxDOUBLE_CLASS && class_id <= mxUINT64_CLASS;
}

// Only trailing ones go: {3} becomes {3, 1}, {2, 3, 1, 1} becomes {2, 3}, while {2, 1, 3} stays as
// it is. An empty list becomes {1, 1}.
Dims normalise(Dims dims) {
  while (dims.size() < 2) dims.push_back(1);
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  return dims;
}

std::unique_ptr<unsigned char[]> zeroedBytes(std::size_t count) {
  // One byte at least, so that an empty array still has a distinct block.
  auto bytes = std::make_unique<unsigned char[]>(count > 0 ? count : 1);
  std::memset(bytes.get(), 0, count > 0 ? count : 1);
  return bytes;
}

// Leaves data null; the builders that store values allocate it afterwards. The release() is needed
// because Array has its own deleter type, which make_unique does not produce.
Array newArray(mxClassID class_id, const Dims& dims) {
  Array array(std::make_unique<mxArray_tag>().release());
  array->class_id = class_id;
  array->dims = normalise(dims);
  return array;
}

// As the host converts a double to an integer class: rounded to nearest
// (halves away from zero), saturated at the class's limits, NaN to 0.
template <class T>
T convertTo(double value) {
  if (std::numeric_limits<T>::is_integer) {
    // Must come before the limit tests: NaN compares false with both limits and would reach the
    // cast, which is undefined for it.
    if (std::isnan(value)) return T(0);
    const double rounded = std::round(value);
    // For uint8, -3.2 rounds to -3 and gives 0, 2.5 gives 3, and 300 gives 255. Values beyond the
    // limits must not reach the cast below, where they would be undefined behaviour.
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min()))
      return std::numeric_limits<T>::min();
    // max() rounds up to a power of two for 64-bit types, so compare with >=.
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max()))
      return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
  }
  return static_cast<T>(value);
}

// Writes values.size() * sizeof(T) bytes without a check, so the caller has to allocate that many.
// Copying through memcpy avoids writing to the byte block through a T pointer.
template <class T>
void storeAs(unsigned char* bytes, const std::vector<double>& values) {
  for (std::size_t n = 0; n < values.size(); ++n) {
    const T converted = convertTo<T>(values[n]);
    std::memcpy(bytes + n * sizeof(T), &converted, sizeof(T));
  }
}

void storeValues(mxClassID class_id, unsigned char* bytes, const std::vector<double>& values) {
  switch (class_id) {
    case mxDOUBLE_CLASS: return storeAs<double>(bytes, values);
    case mxSINGLE_CLASS: return storeAs<float>(bytes, values);
    case mxINT8_CLASS: return storeAs<std::int8_t>(bytes, values);
    case mxUINT8_CLASS: return storeAs<std::uint8_t>(bytes, values);
    case mxINT16_CLASS: return storeAs<std::int16_t>(bytes, values);
    case mxUINT16_CLASS: return storeAs<std::uint16_t>(bytes, values);
    case mxINT32_CLASS: return storeAs<std::int32_t>(bytes, values);
    case mxUINT32_CLASS: return storeAs<std::uint32_t>(bytes, values);
    case mxINT64_CLASS: return storeAs<std::int64_t>(bytes, values);
    case mxUINT64_CLASS: return storeAs<std::uint64_t>(bytes, values);
    default: misuse("storeValues: not a numeric class");
  }
}

// Compares with the normalised dimensions, so it runs after newArray. A mismatch is a mistake in
// the test itself and aborts with both numbers.
void checkCount(const Array& array, std::size_t count, const char* builder) {
  if (elementCount(array->dims) != count) {
    std::fprintf(stderr, "testhost: %s: %zu values for %zu elements\n", builder, count,
                 elementCount(array->dims));
    std::abort();
  }
}

// The `function` text is the whole message printed for a null array, which is why callers pass a
// phrase and not just a name.
const mxArray_tag& checked(const mxArray* array, const char* function) {
  if (array == nullptr) misuse(function);
  return *array;
}

}  // namespace

// The returned pointer stays valid as the arena grows or loses other entries: only the owning
// pointers move within the vector, not the arrays.
mxArray* keepForCall(Array array) {
  arena.push_back(std::move(array));
  return arena.back().get();
}

// Defined here, where mxArray_tag is a complete type; testhost.h does not define it. Deleting a
// cell or struct also deletes the arrays in its elements, since those are Arrays themselves.
void ArrayDeleter::operator()(mxArray* array) const { std::default_delete<mxArray_tag>()(array); }

// Aborts instead of throwing, so that a catch (...) in the gateway cannot swallow the report.
[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "testhost: misuse of the host interface: %s\n", what);
  std::abort();
}

std::size_t elementCount(const Dims& dims) {
  // Starting from 1, a single zero dimension makes the count 0, so a 0 x 5 array is empty.
  std::size_t count = 1;
  for (const mwSize d : dims) count *= static_cast<std::size_t>(d);
  return count;
}

// Frees whatever is still held, such as arrays created outside a call, so raw pointers to them are
// dead from here on.
void beginArena() { arena.clear(); }

// The exchange leaves the arena empty and keeps the arrays alive in the caller's hands, so outputs
// can be claimed from them before the rest are released.
std::vector<Array> endArena() { return std::exchange(arena, {}); }

Array numeric(mxClassID class_id, const Dims& dims, const std::vector<double>& values) {
  // Has to precede the allocation, because elementBytes would give 0 or a width storeValues has no
  // case for.
  if (!isNumericClass(class_id)) misuse("numeric: not a numeric class");
  Array array = newArray(class_id, dims);
  checkCount(array, values.size(), "numeric");
  array->data = zeroedBytes(values.size() * elementBytes(class_id));
  storeValues(class_id, array->data.get(), values);
  return array;
}

Array doubles(const Dims& dims, const std::vector<double>& values) {
  return numeric(mxDOUBLE_CLASS, dims, values);
}

Array rowVector(const std::vector<double>& values) {
  return doubles({1, static_cast<mwSize>(values.size())}, values);
}

Array columnVector(const std::vector<double>& values) {
  return doubles({static_cast<mwSize>(values.size()), 1}, values);
}

Array scalar(double value) { return doubles({1, 1}, {value}); }

Array cellArray(const Dims& dims, std::vector<Array> elements) {
  Array array = newArray(mxCELL_CLASS, dims);
  checkCount(array, elements.size(), "cellArray");
  array->elements = std::move(elements);
  return array;
}

Array rowCell(std::vector<Array> elements) {
  // Taken before the move in a statement of its own. Inside the call below, the order of
  // evaluating arguments is unspecified, and the size could be read from a vector already emptied.
  const Dims dims = {1, static_cast<mwSize>(elements.size())};
  return cellArray(dims, std::move(elements));
}

Array complexDoubles(const Dims& dims, const std::vector<double>& real_parts) {
  Array array = doubles(dims, real_parts);
  array->complex = true;
  array->imag_data = zeroedBytes(real_parts.size() * sizeof(double));
  return array;
}

Array sparseDoubles(mwSize rows, mwSize cols, const std::vector<double>& nonzeros) {
  Array array = newArray(mxDOUBLE_CLASS, {rows, cols});
  // Fewer values than elements is the normal case here, so checkCount, which wants equality, does
  // not fit. row_index and column_starts stay null, which is how indexArray recognises such an
  // array.
  if (nonzeros.size() > elementCount(array->dims)) misuse("sparseDoubles: too many nonzeros");
  array->sparse = true;
  array->data = zeroedBytes(nonzeros.size() * sizeof(double));
  storeAs<double>(array->data.get(), nonzeros);
  return array;
}

Array sparse(mxClassID class_id, mwSize rows, mwSize cols, std::vector<SparseEntry> entries,
             bool complex) {
  if (class_id != mxDOUBLE_CLASS && class_id != mxLOGICAL_CLASS) misuse("sparse: not double or logical");
  if (complex && class_id != mxDOUBLE_CLASS) misuse("sparse: a complex logical");
  // Column first, then row, gives the compressed-column order. It also puts duplicates side by
  // side, so the loop below finds them by comparing neighbours only.
  std::sort(entries.begin(), entries.end(), [](const SparseEntry& a, const SparseEntry& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  const std::size_t count = entries.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (entries[k].row >= rows || entries[k].col >= cols) misuse("sparse: an entry outside the matrix");
    if (k > 0 && entries[k].row == entries[k - 1].row && entries[k].col == entries[k - 1].col)
      misuse("sparse: an entry given twice");
  }
  Array array = newArray(class_id, {rows, cols});
  array->sparse = true;
  array->complex = complex;
  const std::size_t bytes = class_id == mxLOGICAL_CLASS ? 1 : sizeof(double);
  array->data = zeroedBytes(count * bytes);
  if (complex) array->imag_data = zeroedBytes(count * bytes);
  array->row_index = std::make_unique<mwIndex[]>(count > 0 ? count : 1);
  array->column_starts = std::make_unique<mwIndex[]>(static_cast<std::size_t>(cols) + 1);
  std::size_t k = 0;
  // Each start is the number of entries in earlier columns. With 3 columns and entries in columns
  // 0, 0 and 2, the starts are 0, 2, 2, 3: the empty column 1 begins and ends at 2. Running to
  // `cols` inclusive writes the final total, and k never goes back because the entries are sorted.
  for (mwSize col = 0; col <= cols; ++col) {
    while (k < count && entries[k].col < col) ++k;
    array->column_starts[col] = static_cast<mwIndex>(k);
  }
  for (k = 0; k < count; ++k) {
    array->row_index[k] = entries[k].row;
    if (class_id == mxLOGICAL_CLASS) {
      array->data[k] = entries[k].value != 0 ? 1 : 0;
    } else {
      std::memcpy(array->data.get() + k * sizeof(double), &entries[k].value, sizeof(double));
    }
  }
  return array;
}

Array logicals(const Dims& dims, const std::vector<bool>& values) {
  Array array = newArray(mxLOGICAL_CLASS, dims);
  checkCount(array, values.size(), "logicals");
  array->data = zeroedBytes(values.size());
  // Copied one by one because std::vector<bool> packs its values and has no array of bytes to copy
  // from.
  for (std::size_t n = 0; n < values.size(); ++n) array->data[n] = values[n] ? 1 : 0;
  return array;
}

Array chars(const std::string& text) {
  Array array = newArray(mxCHAR_CLASS, {1, static_cast<mwSize>(text.size())});
  array->data = zeroedBytes(text.size() * 2);
  // Fills the first byte of each pair and leaves the second zero, which is a 16-bit character in
  // little-endian order: "AB" is stored as 65, 0, 66, 0.
  for (std::size_t n = 0; n < text.size(); ++n) array->data[2 * n] = static_cast<unsigned char>(text[n]);
  return array;
}

Array structs(const Dims& dims) { return newArray(mxSTRUCT_CLASS, dims); }

Array object() { return newArray(mxOBJECT_CLASS, {1, 1}); }

Array functionHandle() { return newArray(mxFUNCTION_CLASS, {1, 1}); }

const mxArray* field(const mxArray* array, const char* name, std::size_t index) {
  const mxArray_tag& structs = checked(array, "field of a null array");
  const auto& names = structs.field_names;
  // The fields of one element lie together, so with two fields, field 0 of element 1 is at 1 * 2 +
  // 0 = 2. For a name that exists, an index past the last element makes at() throw
  // std::out_of_range.
  for (std::size_t f = 0; f < names.size(); ++f)
    if (names[f] == name) return structs.elements.at(index * names.size() + f).get();
  return nullptr;
}

// mxGetData returns null for such an array, while its class, dimensions and element count answer
// as usual.
Array withoutData(mxClassID class_id, const Dims& dims) { return newArray(class_id, dims); }

}  // namespace testhost

using testhost::checked;

mwSize mxGetNumberOfDimensions(const mxArray* array) {
  return static_cast<mwSize>(checked(array, "mxGetNumberOfDimensions of a null array").dims.size());
}

// Points into the array's own storage: valid while the array lives, and as long as
// mxGetNumberOfDimensions says, which is at least 2.
const mwSize* mxGetDimensions(const mxArray* array) {
  return checked(array, "mxGetDimensions of a null array").dims.data();
}

// For a sparse array this is rows x cols, not the number of stored entries, so it must not be used
// as the length of its data.
size_t mxGetNumberOfElements(const mxArray* array) {
  return testhost::elementCount(checked(array, "mxGetNumberOfElements of a null array").dims);
}

mxClassID mxGetClassID(const mxArray* array) {
  return checked(array, "mxGetClassID of a null array").class_id;
}

bool mxIsCell(const mxArray* array) { return mxGetClassID(array) == mxCELL_CLASS; }

// Looks at the class alone: sparse and complex doubles are numeric too, and a reader of plain
// values has to ask mxIsSparse and mxIsComplex as well.
bool mxIsNumeric(const mxArray* array) { return testhost::isNumericClass(mxGetClassID(array)); }

bool mxIsDouble(const mxArray* array) { return mxGetClassID(array) == mxDOUBLE_CLASS; }

bool mxIsSparse(const mxArray* array) { return checked(array, "mxIsSparse of a null array").sparse; }

bool mxIsComplex(const mxArray* array) {
  return checked(array, "mxIsComplex of a null array").complex;
}

mxArray* mxGetCell(const mxArray* array, mwIndex index) {
  const mxArray_tag& cells = checked(array, "mxGetCell of a null array");
  if (cells.class_id != mxCELL_CLASS) testhost::misuse("mxGetCell of an array that is not a cell");
  // The cast turns a negative index, where mwIndex is signed, into a huge one, so a single
  // comparison covers both ends.
  if (static_cast<unsigned long long>(index) >= cells.elements.size())
    testhost::misuse("mxGetCell past the last cell");
  // The cell array keeps ownership; the result is null for an unset cell, which callers must
  // expect.
  return cells.elements[static_cast<std::size_t>(index)].get();
}

// Like the host's separate-complex interface: the real data of any class,
// seen as doubles whatever they are, or null for an array without data.
double* mxGetPr(const mxArray* array) {
  return static_cast<double*>(mxGetData(array));
}

void* mxGetData(const mxArray* array) {
  return checked(array, "mxGetData of a null array").data.get();
}

mxLogical* mxGetLogicals(const mxArray* array) {
  if (checked(array, "mxGetLogicals of a null array").class_id != mxLOGICAL_CLASS)
    testhost::misuse("mxGetLogicals of an array that is not logical");
  return reinterpret_cast<mxLogical*>(array->data.get());
}

namespace {

// A sparse array's index array; misuse for any other array, and for a
// sparse one made of its values alone.
mwIndex* indexArray(const mxArray* array, std::unique_ptr<mwIndex[]> mxArray_tag::*index,
                    const char* function) {
  const mxArray_tag& sparse = checked(array, function);
  if (!sparse.sparse) testhost::misuse(function);
  if (sparse.*index == nullptr) testhost::misuse("index arrays of a sparse array made of its values alone");
  // The pointer to member picks the array, so mxGetIr and mxGetJc share the same checks.
  return (sparse.*index).get();
}

}  // namespace

mwIndex* mxGetIr(const mxArray* array) {
  return indexArray(array, &mxArray_tag::row_index, "mxGetIr of a null array or one that is not sparse");
}

mwIndex* mxGetJc(const mxArray* array) {
  return indexArray(array, &mxArray_tag::column_starts, "mxGetJc of a null array or one that is not sparse");
}

// Goes through numeric, so a class that is not numeric is misuse here too. The zeros are first
// built as doubles and then converted, which briefly takes 8 bytes per element on top of the
// array.
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id,
                              mxComplexity complexity) {
  if (dims == nullptr) testhost::misuse("mxCreateNumericArray without dimensions");
  testhost::Dims shape(dims, dims + ndim);
  const std::size_t count = testhost::elementCount(testhost::normalise(shape));
  testhost::Array array =
      testhost::numeric(class_id, shape, std::vector<double>(count, 0.0));
  if (complexity == mxCOMPLEX) {
    array->complex = true;
    array->imag_data = testhost::zeroedBytes(count * testhost::elementBytes(class_id));
  }
  return testhost::keepForCall(std::move(array));
}

mxArray* mxCreateDoubleScalar(double value) {
  return testhost::keepForCall(testhost::scalar(value));
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames) {
  if (nfields < 0 || (nfields > 0 && fieldnames == nullptr))
    testhost::misuse("mxCreateStructMatrix without its field names");
  testhost::Array array = testhost::structs({m, n});
  for (int f = 0; f < nfields; ++f) array->field_names.emplace_back(fieldnames[f]);
  // One null slot for each element and field: a 2 x 1 struct with 3 fields gets 6, all unset until
  // mxSetFieldByNumber fills them.
  array->elements.resize(testhost::elementCount(array->dims) * static_cast<std::size_t>(nfields));
  return testhost::keepForCall(std::move(array));
}

void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  auto& arena = testhost::arena;
  const auto found = std::find_if(arena.begin(), arena.end(),
                                  [array](const testhost::Array& a) { return a.get() == array; });
  // Catches a second destroy of the same array, as well as the destruction of an input or of a
  // value that already belongs to a struct.
  if (found == arena.end()) testhost::misuse("mxDestroyArray of an array the call does not own");
  arena.erase(found);
}

// The value leaves the call's arena: it belongs to the struct now.
void mxSetFieldByNumber(mxArray* array, mwIndex index, int fieldnumber, mxArray* value) {
  if (array == nullptr || array->class_id != mxSTRUCT_CLASS)
    testhost::misuse("mxSetFieldByNumber of an array that is not a struct");
  // Read from the struct itself, since it is both the limit for `fieldnumber` and the stride from
  // one element to the next.
  const std::size_t fields = array->field_names.size();
  if (fieldnumber < 0 || static_cast<std::size_t>(fieldnumber) >= fields ||
      static_cast<std::size_t>(index) >= testhost::elementCount(array->dims))
    testhost::misuse("mxSetFieldByNumber past the struct's elements or fields");
  auto& arena = testhost::arena;
  const auto found = std::find_if(arena.begin(), arena.end(),
                                  [value](const testhost::Array& a) { return a.get() == value; });
  // A null value ends here as well, as does one already given to another field, so no array gets
  // two owners.
  if (found == arena.end()) testhost::misuse("mxSetFieldByNumber of an array the call did not create");
  testhost::Array& slot = array->elements[static_cast<std::size_t>(index) * fields + static_cast<std::size_t>(fieldnumber)];
  // An array already in the slot is freed by this assignment. The move leaves an empty entry in
  // the arena, which the erase then removes.
  slot = std::move(*found);
  arena.erase(found);
}
