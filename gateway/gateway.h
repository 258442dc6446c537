// The gateway of pottsAnneal, written once for every host: the argument
// checks in their documented order, their messages, the conversions into
// the core's structures, the run and the outputs. It reaches the host's
// arrays only through a small adapter ("a host array"), of which there are
// two: MEX arrays (hosts/mex/pottsAnneal.cpp: Octave's .mex, MATLAB, the
// Windows module, the in-process test host) and Octave's own values
// (hosts/octave/pottsAnneal_octave.cpp: the .oct module).
//
// An adapter `Host` is a class with
//
//   using Array = ...;                      // a cheap handle to an argument or a cell
//   Shape shape(Array) const;               // number of dimensions, rows, columns
//   bool isCell(Array) const;
//   Array cell(Array cells, std::int32_t i) const;   // cell i, 0-based, column order
//   Numbers numbers(Array) const;           // .type (NumberType) and .data: the values
//                                           // in column order, or NumberType::kNone
//   bool isSparse(Array) const;
//   Sparse sparse(Array) const;             // the compressed columns of a sparse
//                                           // array (SparseColumns, gateway/intake.h)
//   int inputCount() const;  Array input(int slot) const;  int outputCount() const;
//   void setBest(const Labelling&);  void setMinEnergy(double);
//   void setStages(const std::vector<StageRecord>&);   // the stage record, a struct
//
// and what the options need (gateway/options.h).
//
// `Numbers` may own a converted copy of the data (an Octave range has no
// data of its own); it lives while the values are read. `Sparse` keeps the
// arrays it points into alive while it lives, and is read in place.
// Everything the adapter calls of the host that may throw the host's own
// exception goes through callHost (gateway/host_call.h).
//
//   potts::gateway::CallOutcome outcome = potts::gateway::runGateway(host, services, source);
//   switch (outcome.end) { ... }   // the entry point ends the call its host's way
//
// runGateway never throws: every failure is caught there, and only after
// everything the call built has been destroyed does the entry point hand
// the message to its host's error service.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/host_services.h"
#include "common/random_source.h"
#include "gateway/compact.h"
#include "gateway/host_call.h"
#include "gateway/intake.h"
#include "gateway/options.h"
#include "model/PottsMRF.h"
#include "model/types.h"
#include "run/anneal.h"

namespace potts {
namespace gateway {

// The arguments in the order the caller passes them.
enum InputSlot { kAdjMatInput, kLambdaInput, kLocalInput, kTempInput, kBurningTimeInput, kInputCount };
enum OutputSlot { kBestOutput, kMinEnergyOutput, kStagesOutput, kMaxOutputs };

// Messages of the argument checks. Bracketed words such as {i} are part of
// the text, not placeholders.
inline constexpr char kWrongInputCount[] = "Incorrect number of inputs.";
inline constexpr char kTooManyOutputs[] = "Too many output arguments.";
inline constexpr char kAdjMatNotCellRow[] = "adjMat must be 1x(num_nodes) cell array";
inline constexpr char kAdjMatCellNotRow[] =
    "each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)";
inline constexpr char kLocalNotCellRow[] =
    "local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in "
    "length (num_values(i))\n";
inline constexpr char kLocalCellNotColumn[] =
    "each cell {i} in the local cell-array must be a column vector (num_values(i))x1";
inline constexpr char kLambdaDefaultWarning[] =
    "lambda must be a cell array in size: 1x(num_nodes)\nuniform potentials are taken as a "
    "default.";
inline constexpr char kLambdaCellNotRow[] =
    "each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))\n";
inline constexpr char kTempNotRow[] = "temp must be a row vector: 1x(schedule length)\n";
inline constexpr char kBurningTimeNotRow[] =
    "burning_time must be a row vector: 1x(schedule length)\n";

// Messages of the checks that keep bad values out of the core (with those
// of gateway/intake.h). The numbers are 1-based positions, as the caller
// would index them.
inline constexpr char kNeighbourOutOfRange[] = "adjMat{%d}(%d) must be a node number in 1..%d";
inline constexpr char kNoValues[] = "local{%d} must hold at least one potential";
inline constexpr char kBadPotential[] =
    "local{%d}(%d) must be a potential >= 0, not NaN or negative";
inline constexpr char kNaNWeight[] = "lambda{%d}(%d) must be a weight, not NaN";
inline constexpr char kBadTemperature[] = "temp(%d) must be a temperature, not NaN or +Inf";
inline constexpr char kBadBurnIn[] =
    "burning_time(%d) must be a step count in -2147483648..2147483647, not NaN";

// Messages of failures that are not the caller's doing, and of the user's
// interrupt where the host wants a message for it (MATLAB).
inline constexpr char kOutOfMemory[] = "out of memory";
inline constexpr char kInternalFailure[] = "internal failure: %s";
inline constexpr char kUnknownFailure[] = "internal failure of an unknown kind";
inline constexpr char kInterruptedIdentifier[] = "pottsAnneal:interrupted";
inline constexpr char kInterrupted[] = "interrupted by the user";

// num_nodes and node i's neighbours, 0-based: every value truncated toward
// zero, then decreased by 1.
template <class Host>
void readAdjMat(const Host& host, typename Host::Array adjMat, AdjacencyList& adj) {
  const Shape whole = host.shape(adjMat);
  if (!whole.isRow() || !host.isCell(adjMat)) fail(kAdjMatNotCellRow);
  const std::int32_t num_nodes = toCount(whole.cols, {"adjMat", kWholeArgument});

  RowOffsets offsets;
  offsets.reserve(static_cast<std::size_t>(num_nodes) + 1);
  offsets.push_back(0);
  std::vector<std::int32_t> neighbours;
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    const auto cell = host.cell(adjMat, i);
    const Shape shape = host.shape(cell);
    if (!shape.isRow()) fail(kAdjMatCellNotRow);
    const std::int32_t count = toCount(shape.cols, {"adjMat", i});
    checkClass(host, cell, static_cast<std::size_t>(count), {"adjMat", i});
    const std::size_t start = neighbours.size();
    neighbours.resize(start + static_cast<std::size_t>(count));
    std::int32_t* row = neighbours.data() + start;
    readNumbers(host, cell, static_cast<std::size_t>(count), {"adjMat", i},
                [&](std::int32_t k, double value) {
                  const double node = std::trunc(value);
                  if (!(node >= 1.0 && node <= num_nodes))
                    failf(kNeighbourOutOfRange, i + 1, k + 1, num_nodes);
                  row[k] = static_cast<std::int32_t>(node) - 1;
                });
    offsets.push_back(neighbours.size());
  }
  adj = AdjacencyList(std::make_shared<const RowOffsets>(std::move(offsets)),
                      std::move(neighbours));
}

// A potential: 0 (a forbidden label) and +Inf are meaningful; a NaN or a
// negative number has no logarithm.
inline void checkPotential(double value, std::int32_t i, std::int32_t v) {
  if (!(value >= 0.0)) failf(kBadPotential, i + 1, v + 1);
}

// num_values(i) = the row count of cell i; the potentials unchanged. Every
// cell's shape is tested before anything else; then, cell by cell, its
// count, its class and its values. The table is made only once every cell
// has passed the count and class checks; where one fails, the values of the
// cells before it are checked first, so that the first failure in that
// order decides, as it would if each cell were read in turn.
template <class Host>
void readLocal(const Host& host, typename Host::Array local, MRF& model) {
  const Shape whole = host.shape(local);
  if (!whole.isRow() || !hasColumns(whole, model.num_nodes) || !host.isCell(local))
    fail(kLocalNotCellRow);
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const Shape shape = host.shape(host.cell(local, i));
    if (!shape.isColumn()) fail(kLocalCellNotColumn);
    model.num_values[static_cast<std::size_t>(i)] = toCount(shape.rows, {"local", i});
  }
  const auto count = [&](std::int32_t i) {
    return static_cast<std::size_t>(model.num_values[static_cast<std::size_t>(i)]);
  };
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    // A node without values has no label the sampler could give it.
    const bool no_values = count(i) == 0;
    if (no_values || host.numbers(host.cell(local, i)).type == NumberType::kNone) {
      for (std::int32_t before = 0; before < i; ++before)
        readNumbers(host, host.cell(local, before), count(before), {"local", before},
                    [&](std::int32_t v, double value) { checkPotential(value, before, v); });
      if (no_values) failf(kNoValues, i + 1);
      failAt(kNotRealNumbers, {"local", i});
    }
  }
  model.initLocal();
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const auto potentials = model.local[i];
    readNumbers(host, host.cell(local, i), count(i), {"local", i},
                [&](std::int32_t v, double value) {
                  checkPotential(value, i, v);
                  potentials[v] = value;
                });
  }
}

// One weight per adjacency entry, unchanged, or 1.0 everywhere (with a
// warning) when the argument is not a 1 x num_nodes cell array.
template <class Host>
void readLambda(const Host& host, typename Host::Array lambda, PottsMRF& model,
                HostServices& services) {
  model.initLambda();
  const Shape whole = host.shape(lambda);
  if (!whole.isRow() || !hasColumns(whole, model.num_nodes) || !host.isCell(lambda)) {
    services.warning(kLambdaDefaultWarning);
    double* weight = model.lambda.data();
    for (std::size_t n = 0; n < model.lambda.numEntries(); ++n) weight[n] = 1.0;
    return;
  }
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const auto cell = host.cell(lambda, i);
    const Shape shape = host.shape(cell);
    const auto weights = model.lambda[i];
    if (!shape.isRow() || !hasColumns(shape, weights.size())) fail(kLambdaCellNotRow);
    readNumbers(host, cell, static_cast<std::size_t>(weights.size()), {"lambda", i},
                [&](std::int32_t k, double value) {
                  if (std::isnan(value)) failf(kNaNWeight, i + 1, k + 1);
                  weights[k] = value;
                });
  }
}

// The compact form (gateway/compact.h), in the order of the arguments: W,
// local, lambda. Beside a local matrix every check comes before the
// model's tables are made; a cell local is read as the cell form reads it,
// on the graph of W.
template <class Host>
std::unique_ptr<PottsMRF> readCompactModel(const Host& host, HostServices& services,
                                           AdjacencyList& adj) {
  const WeightMatrix<Host> weights = readWeights(host, host.input(kAdjMatInput));
  const auto local = host.input(kLocalInput);
  std::unique_ptr<PottsMRF> model;
  if (host.isCell(local)) {
    adj = adjacencyOf(weights);
    model = std::make_unique<PottsMRF>(&adj, services);
    readLocal(host, local, *model);
    checkNoLambda(host, host.input(kLambdaInput));
  } else {
    const PotentialMatrix<Host> potentials = readPotentialMatrix(host, local, weights.num_nodes);
    checkNoLambda(host, host.input(kLambdaInput));
    adj = adjacencyOf(weights);
    model = std::make_unique<PottsMRF>(&adj, services);
    setPotentials(*model, potentials);
  }
  // The weights have the graph's rows, so they share its layout.
  model->lambda = NodeTable<double>(adj.offsets(), weightsOf(weights));
  return model;
}

// The model from adjMat, lambda and local, in either form: a sparse adjMat
// is the compact form's W. `adj` is the graph the model is built on.
template <class Host>
std::unique_ptr<PottsMRF> readModel(const Host& host, HostServices& services, AdjacencyList& adj) {
  if (host.isSparse(host.input(kAdjMatInput))) return readCompactModel(host, services, adj);
  readAdjMat(host, host.input(kAdjMatInput), adj);
  auto model = std::make_unique<PottsMRF>(&adj, services);
  readLocal(host, host.input(kLocalInput), *model);
  readLambda(host, host.input(kLambdaInput), *model, services);
  return model;
}

// The temperatures, unchanged. Below 0.01 (and -Inf) the model clamps with a
// warning; a NaN or +Inf would turn every stored potential into NaN or 1 at
// the first re-scaling, for the rest of the run.
template <class Host>
std::vector<double> readTemp(const Host& host, typename Host::Array temp) {
  const Shape shape = host.shape(temp);
  if (!shape.isRow()) fail(kTempNotRow);
  const std::int32_t length = toCount(shape.cols, {"temp", kWholeArgument});
  checkClass(host, temp, static_cast<std::size_t>(length), {"temp", kWholeArgument});
  std::vector<double> temperatures(static_cast<std::size_t>(length));
  readNumbers(host, temp, temperatures.size(), {"temp", kWholeArgument},
              [&](std::int32_t j, double value) {
                if (std::isnan(value) || (std::isinf(value) && value > 0))
                  failf(kBadTemperature, j + 1);
                temperatures[static_cast<std::size_t>(j)] = value;
              });
  return temperatures;
}

// One burn-in count per temperature, each truncated toward zero.
template <class Host>
std::vector<std::int32_t> readBurningTime(const Host& host, typename Host::Array burning_time,
                                          std::int32_t length) {
  constexpr double kMaxInt32 = 2147483647.0;
  constexpr double kMinInt32 = -2147483648.0;
  const Shape shape = host.shape(burning_time);
  if (!shape.isRow() || !hasColumns(shape, length)) fail(kBurningTimeNotRow);
  checkClass(host, burning_time, static_cast<std::size_t>(length), {"burning_time", kWholeArgument});
  std::vector<std::int32_t> counts(static_cast<std::size_t>(length));
  readNumbers(host, burning_time, counts.size(), {"burning_time", kWholeArgument},
              [&](std::int32_t j, double value) {
                const double count = std::trunc(value);
                if (!(count >= kMinInt32 && count <= kMaxInt32)) failf(kBadBurnIn, j + 1);
                counts[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(count);
              });
  return counts;
}

// The whole call, in reading order: the counts, the five arguments, the
// options. Throws ArgumentError on a bad argument.
template <class Host>
void runCall(Host& host, HostServices& services, RandomSource& source) {
  const auto began = std::chrono::steady_clock::now();
  if (host.inputCount() != kInputCount && !optionsFollow(host)) fail(kWrongInputCount);
  if (host.outputCount() > kMaxOutputs) fail(kTooManyOutputs);

  AdjacencyList adj;
  const std::unique_ptr<PottsMRF> model_of_call = readModel(host, services, adj);
  PottsMRF& model = *model_of_call;
  const std::vector<double> temp = readTemp(host, host.input(kTempInput));
  const std::int32_t schedule_length = static_cast<std::int32_t>(temp.size());
  const std::vector<std::int32_t> burning_time =
      readBurningTime(host, host.input(kBurningTimeInput), schedule_length);
  const CallOptions options = readOptions(host, model);

  // A seeded call draws from a generator of its own, as srand(seed) would
  // start the C run-time's, and leaves the module's where it was.
  LcgSource seeded;
  seeded.state = options.seed;
  AnnealOptions run;
  run.start = options.has_start ? &options.start : nullptr;
  run.display = options.display;
  run.threads = options.threads;
  run.count_changes = host.outputCount() > kStagesOutput;
  run.began = began;
  const AnnealResult result = anneal(model, temp.data(), burning_time.data(), schedule_length,
                                     options.seeded ? seeded : source, services, run);
  if (result.best.size() != static_cast<std::size_t>(model.num_nodes))
    throw std::logic_error("the annealing run returned a labelling of the wrong length");

  if (host.outputCount() > kBestOutput) host.setBest(result.best);
  if (host.outputCount() > kMinEnergyOutput) host.setMinEnergy(result.min_energy);
  if (host.outputCount() > kStagesOutput) host.setStages(result.stages);
}

// Runs the call with the core's warnings, printed lines and interrupt
// questions going to `services`. By the time it returns, everything the call
// built has been released.
template <class Host>
CallOutcome runGateway(Host& host, HostServices& services, RandomSource& source) noexcept {
  CallOutcome outcome;
  outcome.end = CallEnd::kArgumentError;
  keepMessage("");
  try {
    runCall(host, services, source);
    outcome.end = CallEnd::kCompleted;
  } catch (const HostEndedCall& ended) {
    // A foreign run-time's exception may arrive as an empty pointer; the
    // call then still ends, as a failure of unknown kind.
    outcome.host_exception = ended.raised;
    if (outcome.host_exception)
      outcome.end = CallEnd::kHostEnded;
    else
      keepMessage(kUnknownFailure);
  } catch (const RunInterrupted&) {
    outcome.end = CallEnd::kInterrupted;
  } catch (const ArgumentError& error) {
    keepMessage(error.text);
  } catch (const std::bad_alloc&) {
    keepMessage(kOutOfMemory);
  } catch (const std::exception& error) {
    keepInternalFailure(error.what());
  } catch (...) {
    keepMessage(kUnknownFailure);
  }
  return outcome;
}

}  // namespace gateway
}  // namespace potts
