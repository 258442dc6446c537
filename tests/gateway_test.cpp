// The gateway pottsAnneal called through the in-process host: the argument
// checks with their messages and order, the conversions, the result's form
// and the release of everything a call built, also when it fails.
//
// This executable counts the live heap blocks (operator new is replaced
// below) and can make one chosen allocation fail, which is why it is not
// part of potts_tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/random_source.h"
#include "hosts/mex/mex_gateway.h"
#include "gateway/gateway.h"
#include "gateway/host_call.h"
#include "tests/gateway_cases.h"
#include "tests/testhost/testhost.h"
#include "run/anneal.h"
#include "recording_host_services.h"
#include "scripted_source.h"

namespace {

// ---- Heap accounting for this executable.

// Atomic: calls with 'Threads' allocate on workers too.
std::atomic<long long> live_blocks{0};
// The allocation (counting from 1) that fails while armed; 0 for none.
std::atomic<long long> failing_allocation{0};
std::atomic<long long> allocations_since_armed{0};
// What failingEntry arms for the next call.
long long failing_allocation_wanted = 0;
// The largest block asked for since it was last set to 0.
std::atomic<std::size_t> largest_allocation{0};
// Blocks asked for on threads other than the one that runs the tests.
const std::thread::id test_thread = std::this_thread::get_id();
std::atomic<long long> allocations_off_test_thread{0};

}  // namespace

long long allocationsOffTheTestThread() { return allocations_off_test_thread; }

void* operator new(std::size_t size) {
  if (failing_allocation > 0 && ++allocations_since_armed == failing_allocation) {
    failing_allocation = 0;
    throw std::bad_alloc();
  }
  for (std::size_t largest = largest_allocation; size > largest && !largest_allocation.compare_exchange_weak(largest, size);) {
  }
  if (std::this_thread::get_id() != test_thread) ++allocations_off_test_thread;
  void* block = std::malloc(size > 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  ++live_blocks;
  return block;
}

// GCC takes the free() of a block that came from this operator new for a
// mismatch once both are inlined into a caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --live_blocks;
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using testhost::Array;
using testhost::CallResult;
using testhost::cells;
using testhost::columnVector;
using testhost::Event;
using testhost::rowCell;
using testhost::rowVector;
using testhost::scalar;

using namespace gateway_cases;

// ---- The calls' random source: the generator of a freshly loaded module,
// or a script on top of it.

potts::LcgSource call_generator;
potts::RandomSource* call_source = &call_generator;

// Back to the state of a freshly loaded module.
void resetGenerator() { call_generator = potts::LcgSource(); }

// While it lives, the calls take these values first, then the generator's;
// it counts every value they take.
class ScriptedCalls {
 public:
  explicit ScriptedCalls(std::vector<std::int32_t> values = {})
      : script_(std::move(values), &call_generator), previous_(call_source) {
    call_source = &script_;
  }
  ~ScriptedCalls() { call_source = previous_; }
  std::size_t draws() const { return script_.draws(); }

 private:
  potts::ScriptedSource script_;
  potts::RandomSource* previous_;
};

// The module's entry point, with the calls' source in place of the module's.
void gatewayEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  potts::pottsAnnealGateway(nlhs, plhs, nrhs, prhs, *call_source);
}

CallResult run(const Args& args, int nlhs = 1) {
  return testhost::call(gatewayEntry, nlhs, args.inputs());
}

std::vector<double> rowOf(const mxArray* array) {
  const double* values = mxGetPr(array);
  return std::vector<double>(values, values + mxGetNumberOfElements(array));
}

// ---- The checks of the arguments: the shared table of malformed calls.

// Live heap blocks when the gateway was entered and when the error service
// was called; they must agree: the gateway holds nothing when it raises.
long long blocks_at_entry = 0;
long long blocks_at_error = 0;

void countingEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  blocks_at_entry = live_blocks;
  gatewayEntry(nlhs, plhs, nrhs, prhs);
}

void recordBlocksAtError(const char*) { blocks_at_error = live_blocks; }

TEST(GatewayArguments, EveryFailureHasItsMessageAndReleasesEverything) {
  std::vector<ArgumentCase> table = argumentCases();
  for (ArgumentCase& row : optionCases()) table.push_back(std::move(row));
  for (ArgumentCase& row : compactCases()) table.push_back(std::move(row));
#if !defined(MX_COMPAT_32)
  for (ArgumentCase& row : largeDimensionCases()) table.push_back(std::move(row));
#endif
  testhost::setErrorObserver(recordBlocksAtError);
  for (const ArgumentCase& row : table) {
    SCOPED_TRACE(row.name);
    const std::vector<Array> inputs = callInputs(row);
    std::vector<const mxArray*> pointers;
    for (const Array& input : inputs) pointers.push_back(input.get());
    blocks_at_error = -1;
    const CallResult result = testhost::call(countingEntry, row.nlhs, pointers);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.error, row.message);
    EXPECT_EQ(result.error_identifier, "");
    EXPECT_EQ(result.warnings(), row.warnings);
    EXPECT_EQ(result.printed(), "");
    EXPECT_EQ(result.arrays_discarded, 0u);
    // A warning leaves blocks of the host's own, its log entry.
    if (row.warnings.empty()) {
      EXPECT_EQ(blocks_at_error, blocks_at_entry);
    }
  }
  testhost::setErrorObserver(nullptr);
}

TEST(GatewayArguments, TheInputCountIsTestedFirst) {
  const Args args = chain();
  for (const int nrhs : {0, 1, 4, 6}) {
    for (const int nlhs : {0, 1, 2, 3, 7}) {
      SCOPED_TRACE("nrhs " + std::to_string(nrhs) + ", nlhs " + std::to_string(nlhs));
      std::vector<const mxArray*> inputs = args.inputs();
      inputs.resize(static_cast<std::size_t>(nrhs), args.temp.get());
      const CallResult result = testhost::call(mexFunction, nlhs, inputs);
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.error, kWrongInputCount);
    }
  }
}

// What the gateway does with data it cannot read as numbers, at every place
// where it reads numbers. Each array is 1 x 1, which passes every shape test
// of the base case's place.
std::vector<std::pair<const char*, Array>> notRealArrays() {
  std::vector<std::pair<const char*, Array>> arrays;
  arrays.emplace_back("logical", testhost::logicals({1, 1}, {true}));
  arrays.emplace_back("char", testhost::chars("a"));
  arrays.emplace_back("cell", testhost::cellArray({1, 1}, cells(scalar(2))));
  arrays.emplace_back("struct", testhost::structs({1, 1}));
  arrays.emplace_back("function handle", testhost::functionHandle());
  arrays.emplace_back("sparse", testhost::sparseDoubles(1, 1, {2}));
  arrays.emplace_back("sparse without nonzeros", testhost::sparseDoubles(1, 1, {}));
  arrays.emplace_back("complex", testhost::complexDoubles({1, 1}, {2}));
  return arrays;
}

struct NumberPlace {
  const char* name;  // as the message names it
  // Puts `array` where the base case reads numbers.
  std::function<void(Args&, Array)> put;
};

// Every place where the base case reads numbers from a 1 x 1 array.
std::vector<NumberPlace> numberPlaces() {
  return {
      {"adjMat{1}",
       [](Args& a, Array x) {
         a.adjMat = rowCell(cells(std::move(x), rowVector({1, 3}), rowVector({2})));
       }},
      {"local{3}",
       [](Args& a, Array x) {
         a.local = rowCell(cells(columnVector({1, 2}), columnVector({2, 1}), std::move(x)));
       }},
      {"lambda{3}",
       [](Args& a, Array x) {
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1, 1}), std::move(x)));
       }},
      {"temp", [](Args& a, Array x) { a.temp = std::move(x); }},
      {"burning_time", [](Args& a, Array x) { a.burning_time = std::move(x); }},
  };
}

TEST(GatewayArguments, NumbersComeOnlyFromRealFullNumericArrays) {
  for (const NumberPlace& place : numberPlaces()) {
    for (auto& [kind, array] : notRealArrays()) {
      SCOPED_TRACE(std::string(place.name) + " " + kind);
      Args args = chain();
      place.put(args, std::move(array));
      const CallResult result = run(args);
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.error, notRealNumbers(place.name));
    }
  }
}

// A sparse array of a billion elements holds nothing and costs its caller
// next to nothing; the gateway must reject its class before it makes room
// for its values (a neighbour list, the local table, the temperatures).
TEST(GatewayArguments, AHugeSparseArgumentIsRejectedBeforeItsRoomIsMade) {
  const struct {
    const char* name;
    std::function<void(Args&)> change;
    std::string error;
  } cases[] = {
      {"adjMat{2}", [](Args& a) {
         a.adjMat = rowCell(cells(rowVector({2}), testhost::sparseDoubles(1, mwSize{1} << 30, {}),
                                  rowVector({2})));
       }, notRealNumbers("adjMat{2}")},
      {"local{2}", [](Args& a) {
         a.local = rowCell(cells(columnVector({1, 2}), testhost::sparseDoubles(mwSize{1} << 26, 1, {}),
                                 columnVector({1, 1})));
       }, notRealNumbers("local{2}")},
      {"temp", [](Args& a) { a.temp = testhost::sparseDoubles(1, mwSize{1} << 26, {}); },
       notRealNumbers("temp")},
  };
  for (const auto& c : cases) {
    Args args = chain();
    c.change(args);
    largest_allocation = 0;
    const CallResult result = run(args);
    ASSERT_TRUE(result.failed()) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_LT(largest_allocation, std::size_t{1} << 20) << c.name;
  }
}

// The compact form's W and local matrix are checked where they lie: a call
// refused for any of their values, or for its lambda, has made no table of
// the model's size (a 300 x 300 grid here, each case spoilt at its end).
TEST(GatewayArguments, ARefusedCompactCallMakesNoTableOfTheModelsSize) {
  constexpr mwSize kSide = 300;
  constexpr mwSize kNodes = kSide * kSide;
  std::vector<testhost::SparseEntry> grid;
  const auto join = [&grid](mwSize i, mwSize j) {
    grid.push_back({i, j, 1});
    grid.push_back({j, i, 1});
  };
  for (mwSize i = 0; i < kNodes; ++i) {
    if (i % kSide + 1 < kSide) join(i, i + 1);
    if (i + kSide < kNodes) join(i, i + kSide);
  }
  // The grid with one entry changed, or stored besides.
  const auto spoilt = [&](testhost::SparseEntry change) {
    std::vector<testhost::SparseEntry> entries = grid;
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const testhost::SparseEntry& e) {
      return e.row == change.row && e.col == change.col;
    });
    if (same != entries.end()) {
      same->value = change.value;
    } else {
      entries.push_back(change);
    }
    return testhost::sparse(mxDOUBLE_CLASS, kNodes, kNodes, entries);
  };
  std::vector<double> potentials(2 * kNodes, 0.5);
  const auto compactCall = [&] {
    Args args = chain();
    args.adjMat = testhost::sparse(mxDOUBLE_CLASS, kNodes, kNodes, grid);
    args.lambda = testhost::doubles({0, 0}, {});
    args.local = testhost::doubles({2, kNodes}, potentials);
    return args;
  };
  const struct {
    const char* name;
    std::function<void(Args&)> change;
    std::string error;
  } cases[] = {
      {"a diagonal entry", [&](Args& a) { a.adjMat = spoilt({kNodes - 1, kNodes - 1, 1}); },
       "W(90000,90000) must be 0: the diagonal of W must be zero (a node cannot be its own neighbour)"},
      {"a NaN", [&](Args& a) { a.adjMat = spoilt({kNodes - 2, kNodes - 1, kNaN}); },
       "W(89999,90000) must be a finite weight, not NaN or Inf"},
      {"a pair that differs", [&](Args& a) { a.adjMat = spoilt({kNodes - 2, kNodes - 1, 2}); },
       "W must be symmetric: W(90000,89999) is 1 but W(89999,90000) is 2"},
      {"a potential", [&](Args& a) {
         std::vector<double> bad = potentials;
         bad.back() = -1;
         a.local = testhost::doubles({2, kNodes}, bad);
       }, "local(2,90000) must be a potential >= 0, not NaN or negative"},
      {"lambda", [](Args& a) { a.lambda = testhost::scalar(1); }, kLambdaNotEmpty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = compactCall();
    c.change(args);
    largest_allocation = 0;
    const CallResult result = run(args);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.error, c.error);
    EXPECT_LT(largest_allocation, std::size_t{1} << 16);
  }
  // The unspoilt call makes them.
  largest_allocation = 0;
  const CallResult result = run(compactCall());
  ASSERT_FALSE(result.failed()) << result.error;
  EXPECT_GE(largest_allocation, kNodes * sizeof(std::int32_t));
}

// Real full arrays of every numeric class are read by value: the result is
// the same as with doubles, on the same random sequence.
TEST(GatewayArguments, EveryNumericClassReadsAsDouble) {
  const mxClassID classes[] = {mxSINGLE_CLASS, mxINT8_CLASS,  mxUINT8_CLASS,  mxINT16_CLASS,
                               mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS, mxINT64_CLASS,
                               mxUINT64_CLASS};
  resetGenerator();
  const CallResult doubles = run(chain(), 2);
  ASSERT_FALSE(doubles.failed()) << doubles.error;
  for (const mxClassID class_id : classes) {
    SCOPED_TRACE(static_cast<int>(class_id));
    const auto as = [class_id](const testhost::Dims& dims, const std::vector<double>& values) {
      return testhost::numeric(class_id, dims, values);
    };
    Args args;
    args.adjMat = rowCell(cells(as({1, 1}, {2}), as({1, 2}, {1, 3}), as({1, 1}, {2})));
    args.lambda = rowCell(cells(as({1, 1}, {1}), as({1, 2}, {1, 1}), as({1, 1}, {1})));
    args.local = rowCell(cells(as({2, 1}, {1, 2}), as({2, 1}, {2, 1}), as({2, 1}, {1, 1})));
    args.temp = as({1, 1}, {1});
    args.burning_time = as({1, 1}, {10});
    resetGenerator();
    const CallResult result = run(args, 2);
    ASSERT_FALSE(result.failed()) << result.error;
    EXPECT_EQ(rowOf(result.outputs[0].get()), rowOf(doubles.outputs[0].get()));
    EXPECT_EQ(rowOf(result.outputs[1].get()), rowOf(doubles.outputs[1].get()));
    EXPECT_EQ(result.printed(), doubles.printed());
  }
}

// ---- Warnings and their order with errors.

TEST(GatewayArguments, ANonCellLambdaWarnsAndTheCallGoesOn) {
  struct Row {
    const char* name;
    std::function<Array()> lambda;
  };
  const Row rows[] = {
      {"empty 0x0", [] { return testhost::doubles({0, 0}, {}); }},
      {"numeric 1 x num_nodes", [] { return rowVector({1, 1, 1}); }},
      {"cell of the wrong length", [] { return rowCell(cells(rowVector({1}))); }},
      {"a column of cells",
       [] {
         return testhost::cellArray({3, 1}, cells(rowVector({1}), rowVector({1, 1}), rowVector({1})));
       }},
      {"char", [] { return testhost::chars("abc"); }},
      {"null", [] { return Array(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Args args = chain();
    args.lambda = row.lambda();
    const CallResult result = run(args);
    ASSERT_FALSE(result.failed()) << result.error;
    EXPECT_EQ(result.warnings(), std::vector<std::string>{kLambdaWarning});
  }
}

TEST(GatewayArguments, TheLambdaWarningComesBeforeATempError) {
  Args args = chain();
  args.lambda = testhost::doubles({0, 0}, {});
  args.temp = columnVector({1, 2});
  const CallResult result = run(args);
  ASSERT_EQ(result.events.size(), 2u);
  EXPECT_EQ(result.events[0].kind, Event::Kind::Warning);
  EXPECT_EQ(result.events[0].text, kLambdaWarning);
  EXPECT_EQ(result.events[1].kind, Event::Kind::Error);
  EXPECT_EQ(result.events[1].text, kTempMessage);
}

// A user who turned warnings into errors gets the warning's own text as the
// error, passed on from the host, not a failure of the module.
TEST(GatewayArguments, AWarningTurnedIntoAnErrorEndsTheCallWithItsText) {
  struct Row {
    const char* name;
    std::function<void(Args&)> change;
    std::string message;
  };
  const Row rows[] = {
      {"lambda default", [](Args& a) { a.lambda = testhost::doubles({0, 0}, {}); }, kLambdaWarning},
      {"temperature clamp", [](Args& a) { a.temp = rowVector({0.001}); }, kClampWarning},
  };
  testhost::setWarningsAreErrors(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Args args = chain();
    row.change(args);
    const CallResult result = run(args);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.error, row.message);
    EXPECT_EQ(result.printed(), "");
    EXPECT_EQ(result.arrays_discarded, 0u);
  }
  testhost::setWarningsAreErrors(false);
  // The next call is an ordinary one again.
  const CallResult after = run(chain());
  EXPECT_FALSE(after.failed()) << after.error;
}

// Values at the edge of what the checks let through keep their meaning.
TEST(GatewayArguments, BoundaryValuesPass) {
  struct Row {
    const char* name;
    std::function<void(Args&)> change;
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {"neighbour 3.9 is node 3",
       [](Args& a) { a.adjMat = rowCell(cells(rowVector({2}), rowVector({1, 3.9}), rowVector({2}))); },
       {}},
      {"potentials 0 and +Inf",
       [](Args& a) {
         a.local = rowCell(cells(columnVector({0, 2}), columnVector({kInf, 1}), columnVector({1, 1})));
       },
       {}},
      {"a node with one value",
       [](Args& a) { a.local = rowCell(cells(columnVector({1}), columnVector({2, 1}), columnVector({1, 1}))); },
       {}},
      {"weights +-Inf and negative",
       [](Args& a) { a.lambda = rowCell(cells(rowVector({kInf}), rowVector({-kInf, -1}), rowVector({1}))); },
       {}},
      {"temperature -Inf and 0 are clamped",
       [](Args& a) {
         a.temp = rowVector({-kInf, 0});
         a.burning_time = rowVector({1, 1});
       },
       {kClampWarning, kClampWarning}},
      {"burn-in at the 32-bit limits, truncated",
       [](Args& a) {
         a.temp = rowVector({1, 1});
         a.burning_time = rowVector({-2147483648.9, -2147483648.0});
       },
       {}},
      {"self-loop, one-sided edge, asymmetric weights",
       [](Args& a) {
         a.adjMat = rowCell(cells(rowVector({1, 2}), rowVector({1, 3}), testhost::doubles({1, 0}, {})));
         a.lambda = rowCell(cells(rowVector({2, 3}), rowVector({5, 7}), testhost::doubles({1, 0}, {})));
       },
       {}},
      {"an empty schedule",
       [](Args& a) {
         a.temp = testhost::doubles({1, 0}, {});
         a.burning_time = testhost::doubles({1, 0}, {});
       },
       {}},
      {"empty cells of another class where no number is read",
       [](Args& a) {
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({1}), testhost::cellArray({1, 0}, {})));
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1}), testhost::logicals({1, 0}, {})));
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Args args = chain();
    row.change(args);
    const CallResult result = run(args);
    ASSERT_FALSE(result.failed()) << result.error;
    EXPECT_EQ(result.warnings(), row.warnings);
    EXPECT_EQ(rowOf(result.outputs[0].get()).size(), 3u);
  }
}

// ---- The result.

// Scripts the random start: a draw of 0 gives label 0, of 32767 label 1.
std::vector<std::int32_t> startDraws(const std::vector<std::int32_t>& labels) {
  std::vector<std::int32_t> draws;
  for (const std::int32_t label : labels) draws.push_back(label == 0 ? 0 : potts::kGeneratorMax);
  return draws;
}

// One stage of no steps: the result is the start and min_energy its energy.
void stayAtStart(Args& args) {
  args.temp = rowVector({1});
  args.burning_time = rowVector({0});
}

// The second output of a call that stays at the given start: its energy.
double energyOfStart(Args& args, const std::vector<std::int32_t>& labels) {
  stayAtStart(args);
  ScriptedCalls script(startDraws(labels));
  const CallResult result = run(args, 2);
  if (result.failed()) {
    ADD_FAILURE() << result.error;
    return kNaN;
  }
  return *mxGetPr(result.outputs[1].get());
}

TEST(GatewayResult, LabelsComeBackOneBasedAsADoubleRow) {
  Args args = chain();
  stayAtStart(args);
  ScriptedCalls script(startDraws({0, 1, 1}));
  const CallResult result = run(args);
  ASSERT_FALSE(result.failed()) << result.error;
  ASSERT_EQ(result.outputs.size(), 1u);
  const mxArray* best = result.outputs[0].get();
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(mxGetClassID(best), mxDOUBLE_CLASS);
  EXPECT_FALSE(mxIsComplex(best));
  ASSERT_EQ(mxGetNumberOfDimensions(best), mwSize(2));
  EXPECT_EQ(mxGetDimensions(best)[0], mwSize(1));
  EXPECT_EQ(mxGetDimensions(best)[1], mwSize(3));
  EXPECT_EQ(rowOf(best), (std::vector<double>{1, 2, 2}));
}

TEST(GatewayResult, OutputsForZeroOneAndTwoRequests) {
  for (const int nlhs : {0, 1, 2}) {
    SCOPED_TRACE(nlhs);
    Args args = chain();
    stayAtStart(args);
    ScriptedCalls script(startDraws({0, 1, 0}));
    const CallResult result = run(args, nlhs);
    ASSERT_FALSE(result.failed()) << result.error;
    // -log 1 - log 1 - log 1 + two cut edges of weight 1.
    EXPECT_EQ(result.printed(), "energy found: 2.0000\n");
    EXPECT_EQ(result.arrays_discarded, 0u);
    if (nlhs == 0) {
      ASSERT_EQ(result.outputs.size(), 1u);
      EXPECT_TRUE(result.outputs[0] == nullptr);
      continue;
    }
    ASSERT_EQ(result.outputs.size(), static_cast<std::size_t>(nlhs));
    EXPECT_EQ(rowOf(result.outputs[0].get()), (std::vector<double>{1, 2, 1}));
    if (nlhs == 2) {
      const mxArray* energy = result.outputs[1].get();
      ASSERT_NE(energy, nullptr);
      EXPECT_EQ(mxGetClassID(energy), mxDOUBLE_CLASS);
      EXPECT_FALSE(mxIsComplex(energy));
      EXPECT_EQ(mxGetNumberOfDimensions(energy), mwSize(2));
      EXPECT_EQ(mxGetNumberOfElements(energy), 1u);
      EXPECT_EQ(*mxGetPr(energy), 2.0);
    }
  }
}

TEST(GatewayResult, NeighbourValuesAreTruncated) {
  // adjMat{1} = 2.9 is node 2, so with labels 1, 2, 1 the edge {1, 2} is cut
  // (weight 5); read as node 3 it would join two equal labels.
  Args args;
  args.adjMat = rowCell(cells(rowVector({2.9}), rowVector({1.2}), testhost::doubles({1, 0}, {})));
  args.lambda = rowCell(cells(rowVector({5}), rowVector({5}), testhost::doubles({1, 0}, {})));
  args.local = rowCell(cells(columnVector({1, 1}), columnVector({1, 1}), columnVector({1, 1})));
  EXPECT_EQ(energyOfStart(args, {0, 1, 0}), 5.0);
}

TEST(GatewayResult, BurnInCountsAreTruncated) {
  // Three draws a step on top of one a node for the start.
  const struct {
    double burning_time;
    std::size_t steps;
  } rows[] = {{2.9, 2}, {-2.9, 0}, {0.99, 0}, {3, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.burning_time);
    Args args = chain();
    args.burning_time = rowVector({row.burning_time});
    ScriptedCalls script;
    const CallResult result = run(args);
    ASSERT_FALSE(result.failed()) << result.error;
    EXPECT_EQ(script.draws(), 3 + 3 * row.steps);
  }
}

TEST(GatewayResult, TheDefaultWeightIsOne) {
  Args args = chain();
  args.lambda = testhost::doubles({0, 0}, {});
  args.local = rowCell(cells(columnVector({1, 1}), columnVector({1, 1}), columnVector({1, 1})));
  EXPECT_EQ(energyOfStart(args, {0, 1, 0}), 2.0);
}

TEST(GatewayResult, AGraphWithoutNodes) {
  for (const bool cell_lambda : {true, false}) {
    SCOPED_TRACE(cell_lambda);
    Args args;
    args.adjMat = rowCell({});
    args.lambda = cell_lambda ? rowCell({}) : testhost::doubles({0, 0}, {});
    args.local = rowCell({});
    args.temp = rowVector({1});
    args.burning_time = rowVector({0});
    const CallResult result = run(args);
    ASSERT_FALSE(result.failed()) << result.error;
    EXPECT_EQ(result.warnings().size(), cell_lambda ? 0u : 1u);
    const mxArray* best = result.outputs[0].get();
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(mxGetDimensions(best)[0], mwSize(1));
    EXPECT_EQ(mxGetDimensions(best)[1], mwSize(0));
  }
}

// ---- The random sequence across calls, and the same row on every build.

// Eight nodes on a ring, three labels each, a schedule too short to settle,
// so that the row depends on every draw.
Args ring() {
  Args args;
  std::vector<Array> adj, lambda, local;
  for (int i = 0; i < 8; ++i) {
    adj.push_back(rowVector({double((i + 7) % 8 + 1), double((i + 1) % 8 + 1)}));
    lambda.push_back(rowVector({0.4, 0.4}));
    local.push_back(columnVector({1.0 + i % 2, 1.5, 2.0 - 0.25 * (i % 3)}));
  }
  args.adjMat = rowCell(std::move(adj));
  args.lambda = rowCell(std::move(lambda));
  args.local = rowCell(std::move(local));
  args.temp = rowVector({3, 1.5});
  args.burning_time = rowVector({6, 6});
  return args;
}

// 64 nodes without edges and an empty schedule: the result is the random start.
Args randomStart() {
  Args args;
  std::vector<Array> adj, local;
  for (int i = 0; i < 64; ++i) {
    adj.push_back(testhost::doubles({1, 0}, {}));
    local.push_back(columnVector({1, 1}));
  }
  args.adjMat = rowCell(std::move(adj));
  args.lambda = rowCell({});
  args.local = rowCell(std::move(local));
  args.temp = testhost::doubles({1, 0}, {});
  args.burning_time = testhost::doubles({1, 0}, {});
  return args;
}

TEST(GatewayResult, CallsContinueTheSequenceAndAFreshModuleRepeatsIt) {
  const Args args = randomStart();
  resetGenerator();
  const CallResult first = run(args);
  const CallResult second = run(args);
  resetGenerator();
  const CallResult again = run(args);
  ASSERT_FALSE(first.failed() || second.failed() || again.failed());
  EXPECT_EQ(rowOf(again.outputs[0].get()), rowOf(first.outputs[0].get()));
  EXPECT_NE(rowOf(second.outputs[0].get()), rowOf(first.outputs[0].get()));
}

// The same arguments on a fresh module give this row and energy on every
// build; tests/octave checks the Octave module against the same values.
TEST(GatewayResult, AFreshModuleGivesTheRecordedRow) {
  resetGenerator();
  const CallResult result = run(ring(), 2);
  ASSERT_FALSE(result.failed()) << result.error;
  EXPECT_EQ(rowOf(result.outputs[0].get()), (std::vector<double>{2, 2, 1, 1, 1, 1, 2, 1}));
  EXPECT_EQ(*mxGetPr(result.outputs[1].get()), -1.6958368660043295);
  EXPECT_EQ(result.printed(), "energy found: -1.6958\n");
}

// ---- Ctrl-C: the host's interrupt flag (MATLAB's utIsInterruptPending).

// The flag is asked between pieces of kStepsBetweenInterruptChecks steps;
// from the question it says yes, the call ends through the error service
// with its identifier, holding nothing, and the generator has given the
// start's values and those of every piece taken.
TEST(GatewayInterrupt, AnInterruptedCallEndsWithItsErrorAndReleasesEverything) {
  constexpr std::size_t kPiece = potts::kStepsBetweenInterruptChecks;
  testhost::setErrorObserver(recordBlocksAtError);
  for (const long long question : {1, 2, 3}) {
    SCOPED_TRACE(question);
    Args args = chain();
    args.burning_time = rowVector({double(5 * kPiece)});
    ScriptedCalls script;
    testhost::setInterruptFromQuestion(question);
    blocks_at_error = -1;
    const CallResult result = testhost::call(countingEntry, 2, args.inputs());
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.error, "interrupted by the user");
    EXPECT_EQ(result.error_identifier, "pottsAnneal:interrupted");
    EXPECT_EQ(result.printed(), "");
    EXPECT_EQ(result.arrays_discarded, 0u);
    EXPECT_EQ(blocks_at_error, blocks_at_entry);
    EXPECT_EQ(testhost::interruptQuestions(), question);
    EXPECT_EQ(script.draws(), 3 + 3 * kPiece * static_cast<std::size_t>(question));
  }
  testhost::setErrorObserver(nullptr);
  testhost::setInterruptFromQuestion(0);
  const CallResult after = run(chain());
  EXPECT_FALSE(after.failed()) << after.error;
}

// Asking takes no random value: a call that is asked at every piece and
// never interrupted takes the start's values and three a step, as any call.
TEST(GatewayInterrupt, TheQuestionTakesNoRandomValue) {
  constexpr double kPiece = potts::kStepsBetweenInterruptChecks;
  Args args = chain();
  args.temp = rowVector({2, 0.5});
  args.burning_time = rowVector({2.5 * kPiece, kPiece + 7});
  testhost::setInterruptFromQuestion(0);
  ScriptedCalls script;
  const CallResult result = run(args, 2);
  ASSERT_FALSE(result.failed()) << result.error;
  // Three pieces of the first stage, two of the second.
  EXPECT_EQ(testhost::interruptQuestions(), 5);
  EXPECT_EQ(script.draws(), 3 + 3 * static_cast<std::size_t>(3.5 * kPiece + 7));
}

// ---- No exception escapes, whichever allocation fails.

// Counts the gateway's allocations and fails the chosen one; the harness's
// own allocations, before and after, are left alone.
void failingEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  struct Armed {
    explicit Armed(long long failing) {
      allocations_since_armed = 0;
      failing_allocation = failing;
    }
    ~Armed() { failing_allocation = 0; }
  };
  const Armed armed(failing_allocation_wanted);
  gatewayEntry(nlhs, plhs, nrhs, prhs);
}

TEST(GatewayFailures, AFailedAllocationEndsTheCallThroughTheErrorService) {
  const Args args = chain();
  // Count the allocations of one whole call, then fail each in turn.
  failing_allocation_wanted = std::numeric_limits<long long>::max();
  resetGenerator();
  ASSERT_FALSE(testhost::call(failingEntry, 2, args.inputs()).failed());
  const long long allocations = allocations_since_armed;
  ASSERT_GT(allocations, 0);

  int out_of_memory = 0;
  for (long long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    resetGenerator();
    failing_allocation_wanted = n;
    const CallResult result = testhost::call(failingEntry, 2, args.inputs());
    if (result.failed()) {
      EXPECT_EQ(result.error, "out of memory");
      ++out_of_memory;
    } else {
      EXPECT_EQ(result.outputs.size(), 2u);
    }
  }
  EXPECT_GT(out_of_memory, 0);
}

// A host that ends the call from its first answer, by throwing `raised` (an
// empty pointer: what a foreign run-time's exception can arrive as), after
// a call that left an argument error's message behind.
struct HostEndingTheCall {
  using Array = int;
  using Numbers = potts::gateway::NumberData;
  using Sparse = potts::gateway::SparseColumns<int>;
  std::exception_ptr raised;
  int inputs = 5;

  potts::gateway::Shape shape(Array) const { throw potts::HostEndedCall{raised}; }
  bool isCell(Array) const { return true; }
  Array cell(Array, std::int32_t) const { return 0; }
  Numbers numbers(Array) const { return {}; }
  bool isSparse(Array) const { return false; }
  Sparse sparse(Array) const { return {}; }
  bool isText(Array) const { return false; }
  bool isObject(Array) const { return false; }
  std::string text(Array, std::size_t) const { return {}; }
  int inputCount() const { return inputs; }
  Array input(int) const { return 0; }
  int outputCount() const { return 1; }
  void setBest(const potts::Labelling&) {}
  void setMinEnergy(double) {}
  void setStages(const std::vector<potts::StageRecord>&) {}
};

TEST(GatewayFailures, AHostEndedCallWithoutItsExceptionEndsAsAnUnknownFailure) {
  potts::SilentHostServices services;
  potts::LcgSource source;
  HostEndingTheCall four_inputs;
  four_inputs.inputs = 4;
  ASSERT_EQ(potts::gateway::runGateway(four_inputs, services, source).end,
            potts::gateway::CallEnd::kArgumentError);
  ASSERT_STREQ(potts::gateway::message(), "Incorrect number of inputs.");

  HostEndingTheCall empty;
  const potts::gateway::CallOutcome unknown = potts::gateway::runGateway(empty, services, source);
  EXPECT_EQ(unknown.end, potts::gateway::CallEnd::kArgumentError);
  EXPECT_STREQ(potts::gateway::message(), potts::gateway::kUnknownFailure);

  HostEndingTheCall raising;
  raising.raised = std::make_exception_ptr(42);
  const potts::gateway::CallOutcome ended = potts::gateway::runGateway(raising, services, source);
  EXPECT_EQ(ended.end, potts::gateway::CallEnd::kHostEnded);
  EXPECT_EQ(ended.host_exception, raising.raised);
}

}  // namespace
