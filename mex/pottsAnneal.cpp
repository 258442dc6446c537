// pottsAnneal: the MATLAB/Octave function.
//
//   best = pottsAnneal(adjMat, lambda, local, temp, burning_time)
//   [best, min_energy] = pottsAnneal(...)
//
// The gateway checks the five arguments in a fixed order, turns them into the
// adjacency list, a Potts model and the annealing schedule, runs the
// annealing and returns the lowest-energy labelling found as a 1 x num_nodes
// row of 1-based labels (and, when asked for, its energy).
//
// Every failure, whether a bad argument or an exception of the core, is
// caught at the top of mexFunction; only after everything the call built has
// been destroyed does the gateway hand the message to the host's error
// service, which does not return. The message waits in a static buffer, so
// nothing of the call is still owned at that point.
//
// Sizes and indices use the host's mwSize and mwIndex, whatever their width
// (64-bit in Octave, int with -compatibleArrayDims), and every count passed
// to the core is range-checked into 32 bits.
#include "mex.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/host_services.h"
#include "common/random_source.h"
#include "mex/gateway.h"
#include "mex/mex_host_services.h"
#include "model/PottsMRF.h"
#include "model/types.h"
#include "run/anneal.h"

namespace {

using potts::AdjacencyList;
using potts::MRF;
using potts::PottsMRF;

// The arguments in the order the caller passes them.
enum InputSlot { kAdjMatInput, kLambdaInput, kLocalInput, kTempInput, kBurningTimeInput, kInputCount };
enum OutputSlot { kBestOutput, kMinEnergyOutput, kMaxOutputs };

// Messages of the argument checks. Bracketed words such as {i} are part of
// the text, not placeholders.
const char kWrongInputCount[] = "Incorrect number of inputs.";
const char kTooManyOutputs[] = "Too many output arguments.";
const char kAdjMatNotCellRow[] = "adjMat must be 1x(num_nodes) cell array";
const char kAdjMatCellNotRow[] =
    "each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)";
const char kLocalNotCellRow[] =
    "local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in "
    "length (num_values(i))\n";
const char kLocalCellNotColumn[] =
    "each cell {i} in the local cell-array must be a column vector (num_values(i))x1";
const char kLambdaDefaultWarning[] =
    "lambda must be a cell array in size: 1x(num_nodes)\nuniform potentials are taken as a "
    "default.";
const char kLambdaCellNotRow[] =
    "each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))\n";
const char kTempNotRow[] = "temp must be a row vector: 1x(schedule length)\n";
const char kBurningTimeNotRow[] = "burning_time must be a row vector: 1x(schedule length)\n";

// Messages of the checks that keep bad values out of the core. %s is an
// argument's name with its 1-based cell number, such as "local{3}"; the
// numbers after it are 1-based positions, as the caller would index them.
const char kNotRealNumbers[] =
    "%s must be a real, full numeric array (double, single or an integer class)";
const char kTooLarge[] = "%s is too large: a dimension exceeds 2147483647";
const char kNeighbourOutOfRange[] = "adjMat{%d}(%d) must be a node number in 1..%d";
const char kNoValues[] = "local{%d} must hold at least one potential";
const char kBadPotential[] = "local{%d}(%d) must be a potential >= 0, not NaN or negative";
const char kNaNWeight[] = "lambda{%d}(%d) must be a weight, not NaN";
const char kBadTemperature[] = "temp(%d) must be a temperature, not NaN or +Inf";
const char kBadBurnIn[] =
    "burning_time(%d) must be a step count in -2147483648..2147483647, not NaN";

// Messages of failures that are not the caller's doing.
const char kOutOfMemory[] = "out of memory";
const char kInternalFailure[] = "internal failure: %s";
const char kUnknownFailure[] = "internal failure of an unknown kind";

constexpr double kMaxInt32 = 2147483647.0;
constexpr double kMinInt32 = -2147483648.0;

// Long enough for every message above with its numbers filled in.
constexpr std::size_t kMessageCapacity = 512;

// The message that mexFunction hands to the host's error service; it lives
// outside the call so that nothing of the call needs to survive the error.
char error_message[kMessageCapacity];

// An argument error on its way to the error funnel. Holds its text itself so
// that throwing it allocates nothing.
struct ArgumentError {
  char text[kMessageCapacity];
};

[[noreturn]] void failf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

[[noreturn]] void failf(const char* format, ...) {
  ArgumentError error;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(error.text, sizeof error.text, format, args);
  va_end(args);
  throw error;
}

[[noreturn]] void fail(const char* message) { failf("%s", message); }

// Where numbers come from, for the messages: an argument, and a 0-based cell
// number or kWholeArgument.
constexpr std::int32_t kWholeArgument = -1;
struct Source {
  const char* argument;
  std::int32_t cell;
};

[[noreturn]] void failAt(const char* format, Source source) {
  char name[64];
  if (source.cell == kWholeArgument)
    std::snprintf(name, sizeof name, "%s", source.argument);
  else
    std::snprintf(name, sizeof name, "%s{%d}", source.argument, source.cell + 1);
  failf(format, name);
}

// The shape tests look at the number of dimensions, the row count and the
// column count. An unset cell (which MATLAB hands over as a null array)
// counts as the empty 0 x 0 array that it shows as.
struct Shape {
  mwSize ndims;
  mwSize rows;
  mwSize cols;

  bool isRow() const { return ndims == 2 && rows == 1; }
  bool isColumn() const { return ndims == 2 && cols == 1; }
};

Shape shapeOf(const mxArray* array) {
  if (array == nullptr) return {2, 0, 0};
  const mwSize* dims = mxGetDimensions(array);
  return {mxGetNumberOfDimensions(array), dims[0], dims[1]};
}

bool hasColumns(const Shape& shape, std::int32_t count) {
  return shape.cols == static_cast<mwSize>(count);
}

const mxArray* cellAt(const mxArray* cells, std::int32_t i) {
  return mxGetCell(cells, static_cast<mwIndex>(i));
}

// A dimension value as a 32-bit count. The comparison is made in an unsigned
// 64-bit type so that it compiles without a warning for every width of mwSize.
std::int32_t toCount(mwSize value, Source source) {
  if (static_cast<unsigned long long>(value) > 2147483647ull) failAt(kTooLarge, source);
  return static_cast<std::int32_t>(value);
}

template <class T, class Store>
void storeEach(const void* data, std::size_t count, Store& store) {
  const T* values = static_cast<const T*>(data);
  for (std::size_t k = 0; k < count; ++k)
    store(static_cast<std::int32_t>(k), static_cast<double>(values[k]));
}

// Calls store(k, value) for k = 0 .. count - 1 with the array's values in
// column order, each converted to double. Real full arrays of every numeric
// class are read by value; anything else would be misread through mxGetPr
// (or read past its end), so it ends the call. Nothing is asked of the array
// when no value is to be read.
template <class Store>
void readNumbers(const mxArray* array, std::size_t count, Source source, Store store) {
  if (count == 0) return;
  if (array == nullptr || !mxIsNumeric(array) || mxIsComplex(array) || mxIsSparse(array))
    failAt(kNotRealNumbers, source);
  switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: return storeEach<double>(mxGetPr(array), count, store);
    case mxSINGLE_CLASS: return storeEach<float>(mxGetData(array), count, store);
    case mxINT8_CLASS: return storeEach<std::int8_t>(mxGetData(array), count, store);
    case mxUINT8_CLASS: return storeEach<std::uint8_t>(mxGetData(array), count, store);
    case mxINT16_CLASS: return storeEach<std::int16_t>(mxGetData(array), count, store);
    case mxUINT16_CLASS: return storeEach<std::uint16_t>(mxGetData(array), count, store);
    case mxINT32_CLASS: return storeEach<std::int32_t>(mxGetData(array), count, store);
    case mxUINT32_CLASS: return storeEach<std::uint32_t>(mxGetData(array), count, store);
    case mxINT64_CLASS: return storeEach<std::int64_t>(mxGetData(array), count, store);
    case mxUINT64_CLASS: return storeEach<std::uint64_t>(mxGetData(array), count, store);
    default: failAt(kNotRealNumbers, source);
  }
}

// num_nodes and node i's neighbours, 0-based: every value truncated toward
// zero, then decreased by 1.
void readAdjMat(const mxArray* adjMat, AdjacencyList& adj) {
  const Shape whole = shapeOf(adjMat);
  if (!whole.isRow() || !mxIsCell(adjMat)) fail(kAdjMatNotCellRow);
  const std::int32_t num_nodes = toCount(whole.cols, {"adjMat", kWholeArgument});

  potts::RowOffsets offsets;
  offsets.reserve(static_cast<std::size_t>(num_nodes) + 1);
  offsets.push_back(0);
  std::vector<std::int32_t> neighbours;
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    const mxArray* cell = cellAt(adjMat, i);
    const Shape shape = shapeOf(cell);
    if (!shape.isRow()) fail(kAdjMatCellNotRow);
    const std::int32_t count = toCount(shape.cols, {"adjMat", i});
    const std::size_t start = neighbours.size();
    neighbours.resize(start + static_cast<std::size_t>(count));
    std::int32_t* row = neighbours.data() + start;
    readNumbers(cell, static_cast<std::size_t>(count), {"adjMat", i},
                [&](std::int32_t k, double value) {
                  const double node = std::trunc(value);
                  if (!(node >= 1.0 && node <= num_nodes))
                    failf(kNeighbourOutOfRange, i + 1, k + 1, num_nodes);
                  row[k] = static_cast<std::int32_t>(node) - 1;
                });
    offsets.push_back(neighbours.size());
  }
  adj = AdjacencyList(std::make_shared<const potts::RowOffsets>(std::move(offsets)),
                      std::move(neighbours));
}

// num_values(i) = the row count of cell i; the potentials unchanged. Every
// cell's shape is tested before any value is read.
void readLocal(const mxArray* local, MRF& model) {
  const Shape whole = shapeOf(local);
  if (!whole.isRow() || !hasColumns(whole, model.num_nodes) || !mxIsCell(local))
    fail(kLocalNotCellRow);
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const Shape shape = shapeOf(cellAt(local, i));
    if (!shape.isColumn()) fail(kLocalCellNotColumn);
    model.num_values[static_cast<std::size_t>(i)] = toCount(shape.rows, {"local", i});
  }
  model.initLocal();
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const std::int32_t count = model.num_values[static_cast<std::size_t>(i)];
    // A node without values has no label the sampler could give it.
    if (count == 0) failf(kNoValues, i + 1);
    const auto potentials = model.local[i];
    readNumbers(cellAt(local, i), static_cast<std::size_t>(count), {"local", i},
                [&](std::int32_t v, double value) {
                  // 0 (a forbidden label) and +Inf are meaningful; a NaN or a
                  // negative number has no logarithm.
                  if (!(value >= 0.0)) failf(kBadPotential, i + 1, v + 1);
                  potentials[v] = value;
                });
  }
}

// One weight per adjacency entry, unchanged, or 1.0 everywhere (with a
// warning) when the argument is not a 1 x num_nodes cell array.
void readLambda(const mxArray* lambda, PottsMRF& model) {
  model.initLambda();
  const Shape whole = shapeOf(lambda);
  if (!whole.isRow() || !hasColumns(whole, model.num_nodes) || !mxIsCell(lambda)) {
    potts::hostServices().warning(kLambdaDefaultWarning);
    double* weight = model.lambda.data();
    for (std::size_t n = 0; n < model.lambda.numEntries(); ++n) weight[n] = 1.0;
    return;
  }
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const mxArray* cell = cellAt(lambda, i);
    const Shape shape = shapeOf(cell);
    const auto weights = model.lambda[i];
    if (!shape.isRow() || !hasColumns(shape, weights.size())) fail(kLambdaCellNotRow);
    readNumbers(cell, static_cast<std::size_t>(weights.size()), {"lambda", i},
                [&](std::int32_t k, double value) {
                  if (std::isnan(value)) failf(kNaNWeight, i + 1, k + 1);
                  weights[k] = value;
                });
  }
}

// The temperatures, unchanged. Below 0.01 (and -Inf) the model clamps with a
// warning; a NaN or +Inf would turn every stored potential into NaN or 1 at
// the first re-scaling, for the rest of the run.
std::vector<double> readTemp(const mxArray* temp) {
  const Shape shape = shapeOf(temp);
  if (!shape.isRow()) fail(kTempNotRow);
  const std::int32_t length = toCount(shape.cols, {"temp", kWholeArgument});
  std::vector<double> temperatures(static_cast<std::size_t>(length));
  readNumbers(temp, temperatures.size(), {"temp", kWholeArgument},
              [&](std::int32_t j, double value) {
                if (std::isnan(value) || (std::isinf(value) && value > 0)) failf(kBadTemperature, j + 1);
                temperatures[static_cast<std::size_t>(j)] = value;
              });
  return temperatures;
}

// One burn-in count per temperature, each truncated toward zero.
std::vector<std::int32_t> readBurningTime(const mxArray* burning_time, std::int32_t length) {
  const Shape shape = shapeOf(burning_time);
  if (!shape.isRow() || !hasColumns(shape, length)) fail(kBurningTimeNotRow);
  std::vector<std::int32_t> counts(static_cast<std::size_t>(length));
  readNumbers(burning_time, counts.size(), {"burning_time", kWholeArgument},
              [&](std::int32_t j, double value) {
                const double count = std::trunc(value);
                if (!(count >= kMinInt32 && count <= kMaxInt32)) failf(kBadBurnIn, j + 1);
                counts[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(count);
              });
  return counts;
}

// The best labelling as a 1 x num_nodes row of 1-based labels.
mxArray* labelRow(const potts::Labelling& best) {
  const mwSize dims[2] = {1, static_cast<mwSize>(best.size())};
  mxArray* row = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
  double* labels = mxGetPr(row);
  for (std::size_t i = 0; i < best.size(); ++i) labels[i] = static_cast<double>(best[i]) + 1.0;
  return row;
}

// The whole call, in reading order. Throws ArgumentError on a bad argument.
void runCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
             potts::RandomSource& source) {
  if (nrhs != kInputCount) fail(kWrongInputCount);
  if (nlhs > kMaxOutputs) fail(kTooManyOutputs);

  AdjacencyList adj;
  readAdjMat(prhs[kAdjMatInput], adj);
  PottsMRF model(&adj);
  readLocal(prhs[kLocalInput], model);
  readLambda(prhs[kLambdaInput], model);
  const std::vector<double> temp = readTemp(prhs[kTempInput]);
  const std::int32_t schedule_length = static_cast<std::int32_t>(temp.size());
  const std::vector<std::int32_t> burning_time =
      readBurningTime(prhs[kBurningTimeInput], schedule_length);

  const potts::AnnealResult result =
      potts::anneal(model, temp.data(), burning_time.data(), schedule_length, source);
  if (result.best.size() != static_cast<std::size_t>(model.num_nodes))
    throw std::logic_error("the annealing run returned a labelling of the wrong length");

  if (nlhs > kBestOutput) plhs[kBestOutput] = labelRow(result.best);
  if (nlhs > kMinEnergyOutput) plhs[kMinEnergyOutput] = mxCreateDoubleScalar(result.min_energy);
}

void keepMessage(const char* text) { std::snprintf(error_message, sizeof error_message, "%s", text); }

// Runs the call with the core's warnings and printed lines going to the host.
// Returns false when it failed; by then everything the call built has been
// released, and either error_message holds the message or `host_ended` the
// exception with which the host itself ended the call.
bool runGuarded(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                potts::RandomSource& source, std::exception_ptr& host_ended) noexcept {
  try {
    potts::MexHostServices services;
    potts::ScopedHostServices installed(services);
    runCall(nlhs, plhs, nrhs, prhs, source);
    return true;
  } catch (const potts::HostEndedCall& ended) {
    // A foreign run-time's exception may arrive as an empty pointer; the
    // call then still ends, as a failure of unknown kind.
    host_ended = ended.raised;
    if (!host_ended) keepMessage(kUnknownFailure);
  } catch (const ArgumentError& error) {
    keepMessage(error.text);
  } catch (const std::bad_alloc&) {
    keepMessage(kOutOfMemory);
  } catch (const std::exception& error) {
    std::snprintf(error_message, sizeof error_message, kInternalFailure, error.what());
  } catch (...) {
    keepMessage(kUnknownFailure);
  }
  return false;
}

}  // namespace

void potts::pottsAnnealGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                               RandomSource& source) {
  error_message[0] = '\0';
  std::exception_ptr host_ended;
  if (runGuarded(nlhs, plhs, nrhs, prhs, source, host_ended)) return;
  // A warning turned into an error ends the call the host's own way, with
  // the host's own message: its exception goes back to it as it came.
  if (host_ended) std::rethrow_exception(host_ended);
  mexErrMsgTxt(error_message);
}

namespace {
// The generator's state lives as long as the loaded module: each call
// continues the sequence, and a module loaded afresh starts it afresh.
potts::ModuleGenerator module_generator;
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  potts::pottsAnnealGateway(nlhs, plhs, nrhs, prhs, module_generator);
}
