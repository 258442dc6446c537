// libFuzzer target: pottsAnneal through the in-process host, with arguments
// decoded from the fuzz input. Most inputs decode to a nearly valid call (a
// small graph, its cells, a short schedule; or in the compact form a sparse
// W, [] and a matrix of potentials) with a few things wrong, since that is
// where the checks have most to do; the rest are arbitrary arrays: every
// class, sparse (with stored zeros, logical, complex), unset and nested
// cells, several dimensions, values such as NaN, +-Inf, huge, negative and
// fractional ones.
//
// Every call must end in a result or in exactly one error through the error
// service; a crash, a sanitizer report, an exception through the gateway or
// a misuse of the host interface (which aborts) is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/testhost/testhost.h"

namespace {

using testhost::Array;
using testhost::Dims;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a value is meant to be; each has its own palette of likely values.
// SmallCount is for integer classes where a burn-in count may be read: they
// saturate, so a huge value would become a long valid count.
enum class Meaning { Neighbour, Potential, Weight, Temperature, BurnIn, SmallCount, Label, Seed, Any };

// Values that probe the checks of every argument. No large valid burn-in
// count is among them (nor among the values of integer classes, which
// saturate), so that no call runs for long.
const double kTroubleValues[] = {kNaN, kInf, -kInf, 0.0, -0.0, -1.0, 0.5, -2.9, 2.9,
                                 1e300, -1e300, 2147483648.0, -2147483649.0, 4e9, 0.009};

class Decoder {
 public:
  explicit Decoder(FuzzedDataProvider& input) : in_(input) {}

  int num_nodes = 0;

  double value(Meaning meaning) {
    if (meaning != Meaning::SmallCount && in_.ConsumeIntegralInRange<int>(0, 7) == 0)
      return trouble();
    switch (meaning) {
      case Meaning::Neighbour:
        return in_.ConsumeIntegralInRange<int>(1, num_nodes > 0 ? num_nodes : 1) +
               (in_.ConsumeBool() ? 0.0 : 0.5);
      case Meaning::Potential: return in_.ConsumeIntegralInRange<int>(0, 40) / 8.0;
      case Meaning::Weight: return in_.ConsumeIntegralInRange<int>(-8, 40) / 8.0;
      case Meaning::Temperature: return in_.ConsumeIntegralInRange<int>(-2, 80) / 16.0;
      case Meaning::BurnIn:
      case Meaning::SmallCount: return in_.ConsumeIntegralInRange<int>(-3, 40);
      case Meaning::Label: return in_.ConsumeIntegralInRange<int>(0, 4);
      case Meaning::Seed: return in_.ConsumeIntegralInRange<std::uint32_t>(0, 4294967295u);
      case Meaning::Any: break;
    }
    // Any: either a value of the palette or raw bits, which are not allowed
    // to become a long valid burn-in count.
    if (in_.ConsumeBool()) return trouble();
    const double raw = in_.ConsumeFloatingPoint<double>();
    return std::isfinite(raw) && std::fabs(raw) < 2147483648.0 ? std::fmod(raw, 50.0) : raw;
  }

  std::vector<double> values(std::size_t count, Meaning meaning) {
    std::vector<double> list(count);
    for (double& v : list) v = value(meaning);
    return list;
  }

  // A numeric array of `dims`, usually double, sometimes another class;
  // now and then something that is not a real full numeric array at all.
  Array numbers(const Dims& dims, Meaning meaning, int depth) {
    const std::size_t count = elementCount(dims);
    switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: return anyArray(depth);
      case 1: {
        const auto class_id =
            static_cast<mxClassID>(in_.ConsumeIntegralInRange<int>(mxSINGLE_CLASS, mxUINT64_CLASS));
        const bool saturates = class_id != mxSINGLE_CLASS;
        return testhost::numeric(
            class_id, dims,
            values(count, saturates && meaning == Meaning::BurnIn ? Meaning::SmallCount : meaning));
      }
      case 2: return testhost::complexDoubles(dims, values(count, meaning));
      case 3:
        if (dims.size() == 2)
          return testhost::sparseDoubles(dims[0], dims[1],
                                         values(in_.ConsumeIntegralInRange<std::size_t>(0, count),
                                                meaning));
        return testhost::doubles(dims, values(count, meaning));
      default: return testhost::doubles(dims, values(count, meaning));
    }
  }

  // A row of `count` numbers, or, now and then, another shape.
  Array row(std::size_t count, Meaning meaning, int depth) {
    return numbers(shapeNear({1, static_cast<mwSize>(count)}), meaning, depth);
  }

  Array column(std::size_t count, Meaning meaning, int depth) {
    return numbers(shapeNear({static_cast<mwSize>(count), 1}), meaning, depth);
  }

  // A 1 x num_nodes cell array whose cells come from `cell`, now and then
  // with another shape, an unset cell or something else entirely.
  template <class MakeCell>
  Array cells(MakeCell cell, int depth) {
    if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) return anyArray(depth);
    const Dims dims = shapeNear({1, static_cast<mwSize>(num_nodes)});
    std::vector<Array> elements;
    for (std::size_t n = 0; n < elementCount(dims); ++n) {
      const int i = static_cast<int>(n);
      elements.push_back(in_.ConsumeIntegralInRange<int>(0, 31) == 0 ? Array() : cell(i));
    }
    return testhost::cellArray(dims, std::move(elements));
  }

  // Anything at all.
  Array anyArray(int depth) {
    const Dims dims = anyDims();
    const std::size_t count = elementCount(dims);
    switch (in_.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: {
        std::vector<Array> elements;
        for (std::size_t n = 0; n < count; ++n)
          elements.push_back(depth < 3 && in_.ConsumeBool() ? anyArray(depth + 1) : Array());
        return testhost::cellArray(dims, std::move(elements));
      }
      case 1: {
        std::vector<bool> bits(count);
        for (std::size_t n = 0; n < count; ++n) bits[n] = in_.ConsumeBool();
        return testhost::logicals(dims, bits);
      }
      case 2: return testhost::chars(in_.ConsumeRandomLengthString(6));
      case 3: return testhost::structs(dims);
      case 4: return testhost::functionHandle();
      case 5: return testhost::complexDoubles(dims, values(count, Meaning::Any));
      case 6: return sparseMatrix(dims[0], dims[1], Meaning::Any);
      case 7: {
        const auto class_id =
            static_cast<mxClassID>(in_.ConsumeIntegralInRange<int>(mxSINGLE_CLASS, mxUINT64_CLASS));
        return testhost::numeric(class_id, dims, values(count, Meaning::SmallCount));
      }
      default: return testhost::doubles(dims, values(count, Meaning::Any));
    }
  }

 private:
  static std::size_t elementCount(const Dims& dims) {
    std::size_t count = 1;
    for (const mwSize d : dims) count *= static_cast<std::size_t>(d);
    return count;
  }

  // A sparse matrix of rows x cols with its index arrays: its entries at
  // places chosen at random, of class double (now and then complex) or
  // logical.
  Array sparseMatrix(mwSize rows, mwSize cols, Meaning meaning) {
    std::vector<testhost::SparseEntry> entries;
    for (mwSize col = 0; col < cols; ++col)
      for (mwSize row = 0; row < rows; ++row)
        if (in_.ConsumeBool()) entries.push_back({row, col, value(meaning)});
    return sparseOf(rows, cols, std::move(entries));
  }

  Array sparseOf(mwSize rows, mwSize cols, std::vector<testhost::SparseEntry> entries) {
    switch (in_.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: return testhost::sparse(mxLOGICAL_CLASS, rows, cols, std::move(entries));
      case 1: return testhost::sparse(mxDOUBLE_CLASS, rows, cols, std::move(entries), true);
      default: return testhost::sparse(mxDOUBLE_CLASS, rows, cols, std::move(entries));
    }
  }

  Dims anyDims() {
    Dims dims = {in_.ConsumeIntegralInRange<mwSize>(0, 4), in_.ConsumeIntegralInRange<mwSize>(0, 4)};
    if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) dims.push_back(in_.ConsumeIntegralInRange<mwSize>(0, 3));
    return dims;
  }

  // `dims` most of the time; else a neighbouring shape.
  Dims shapeNear(Dims dims) {
    switch (in_.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: std::swap(dims[0], dims[1]); break;
      case 1: dims[1] = dims[1] + 1; break;
      case 2: dims[1] = dims[1] > 0 ? dims[1] - 1 : 0; break;
      case 3: dims.push_back(2); break;
      case 4: return anyDims();
      default: break;
    }
    return dims;
  }

  double trouble() { return in_.PickValueInArray(kTroubleValues); }

 public:
  // An option name: mostly one of the options, in some case, else
  // something near one or not text at all.
  Array optionName() {
    static const char* const kNames[] = {"Seed", "seed", "InitialLabels", "INITIALLABELS", "Display",
                                         "display", "Sede", "Seeds", "", "Display\n"};
    switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: return anyArray(0);
      case 1: return testhost::object();
      case 2: return testhost::chars(in_.ConsumeRandomLengthString(60));
      default: return testhost::chars(in_.PickValueInArray(kNames));
    }
  }

  // A value for the option named `name`, mostly of the form it takes.
  Array optionValue(const Array& name) {
    const mxArray* text = name.get();
    const char first = mxGetClassID(text) == mxCHAR_CLASS && mxGetNumberOfElements(text) > 0
                           ? static_cast<char>(*static_cast<const mxChar*>(mxGetData(text)))
                           : '?';
    if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) return anyArray(0);
    switch (first) {
      case 'S':
      case 's': return numbers(shapeNear({1, 1}), Meaning::Seed, 0);
      case 'I':
      case 'i': return in_.ConsumeBool() ? row(static_cast<std::size_t>(num_nodes), Meaning::Label, 0)
                                         : column(static_cast<std::size_t>(num_nodes), Meaning::Label, 0);
      case 'D':
      case 'd': {
        static const char* const kValues[] = {"on", "off", "OFF", "On", "of", "", "offf"};
        return in_.ConsumeIntegralInRange<int>(0, 7) == 0 ? testhost::object()
                                                          : testhost::chars(in_.PickValueInArray(kValues));
      }
      default: return anyArray(0);
    }
  }

  // The compact form's W of num_nodes nodes: mostly symmetric, each pair
  // joined or not and each edge's weight at both ends; now and then an
  // entry whose mirror differs or is missing, one on the diagonal, an entry
  // stored as zero, or another size.
  Array weightMatrix() {
    const mwSize n = static_cast<mwSize>(num_nodes);
    std::vector<testhost::SparseEntry> entries;
    for (mwSize col = 0; col < n; ++col) {
      for (mwSize row = col + 1; row < n; ++row) {
        if (!in_.ConsumeBool()) continue;
        const double weight = value(Meaning::Weight);
        entries.push_back({row, col, weight});
        switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
          case 0: break;
          case 1: entries.push_back({col, row, value(Meaning::Weight)}); break;
          case 2: entries.push_back({col, row, 0.0}); break;
          default: entries.push_back({col, row, weight}); break;
        }
      }
      if (in_.ConsumeIntegralInRange<int>(0, 15) == 0)
        entries.push_back({col, col, in_.ConsumeBool() ? 0.0 : value(Meaning::Weight)});
    }
    const Dims dims = shapeNear({n, n});
    if (dims[0] != n || dims[1] != n) return sparseMatrix(dims[0], dims[1], Meaning::Weight);
    return sparseOf(n, n, std::move(entries));
  }

  // local beside W: mostly a K x num_nodes matrix of potentials.
  Array potentialMatrix(int depth) {
    const mwSize labels = in_.ConsumeIntegralInRange<mwSize>(0, 3);
    return numbers(shapeNear({labels, static_cast<mwSize>(num_nodes)}), Meaning::Potential, depth);
  }

  // lambda beside W: mostly [].
  Array emptyLambda() {
    switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: return anyArray(0);
      case 1: return testhost::doubles({1, 0}, {});
      default: return testhost::doubles({0, 0}, {});
    }
  }

  FuzzedDataProvider& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Decoder decode(input);
  const int outputs = input.ConsumeIntegralInRange<int>(0, 15);
  const int nlhs = outputs == 15 ? 4 : outputs % 4;
  const int nrhs = input.ConsumeIntegralInRange<int>(0, 31) == 0
                       ? input.ConsumeIntegralInRange<int>(0, 7)
                       : 5;
  decode.num_nodes = input.ConsumeIntegralInRange<int>(0, 8);
  const int stages = input.ConsumeIntegralInRange<int>(0, 4);
  // Most calls with five inputs have no options; some one to three pairs,
  // now and then a name without its value.
  const int option_pairs = nrhs == 5 && input.ConsumeIntegralInRange<int>(0, 3) == 0
                               ? input.ConsumeIntegralInRange<int>(1, 3)
                               : 0;

  std::vector<int> degree(static_cast<std::size_t>(decode.num_nodes));
  for (int& d : degree) d = input.ConsumeIntegralInRange<int>(0, 3);
  // A cell's neighbour count; cells past num_nodes (a shape gone wrong) get one.
  const auto node = [&degree](int i) {
    return static_cast<std::size_t>(i) < degree.size() ? degree[static_cast<std::size_t>(i)] : 1;
  };

  // One call in three in the compact form: W, [] and a matrix of
  // potentials (or, one in four of those, the cells of the cell form).
  const bool compact = input.ConsumeIntegralInRange<int>(0, 2) == 0;
  const auto localCells = [&] {
    return decode.cells(
        [&](int) {
          return decode.column(input.ConsumeIntegralInRange<std::size_t>(0, 3), Meaning::Potential, 1);
        },
        0);
  };
  std::vector<Array> args;
  if (compact) {
    args.push_back(decode.weightMatrix());
    args.push_back(decode.emptyLambda());
    args.push_back(input.ConsumeIntegralInRange<int>(0, 3) == 0 ? localCells() : decode.potentialMatrix(0));
  } else {
    args.push_back(decode.cells(
        [&](int i) { return decode.row(static_cast<std::size_t>(node(i)), Meaning::Neighbour, 1); },
        0));
    args.push_back(decode.cells(
        [&](int i) { return decode.row(static_cast<std::size_t>(node(i)), Meaning::Weight, 1); }, 0));
    args.push_back(localCells());
  }
  args.push_back(decode.row(static_cast<std::size_t>(stages), Meaning::Temperature, 0));
  args.push_back(decode.row(static_cast<std::size_t>(stages), Meaning::BurnIn, 0));
  for (int extra = 5; extra < nrhs; ++extra) args.push_back(decode.anyArray(0));
  for (int pair = 0; pair < option_pairs; ++pair) {
    args.push_back(decode.optionName());
    if (input.ConsumeIntegralInRange<int>(0, 15) != 0) args.push_back(decode.optionValue(args.back()));
  }

  std::vector<const mxArray*> inputs;
  const std::size_t count = option_pairs > 0 ? args.size() : static_cast<std::size_t>(nrhs);
  for (std::size_t n = 0; n < count; ++n) inputs.push_back(args[n].get());

  const testhost::CallResult result = testhost::call(mexFunction, nlhs, inputs);
  if (!result.failed()) {
    // A result for every requested output, and nothing created in vain.
    for (int k = 0; k < nlhs; ++k)
      if (result.outputs[static_cast<std::size_t>(k)] == nullptr) __builtin_trap();
    if (nlhs == 0 && result.arrays_discarded != 0) __builtin_trap();
  }
  return 0;
}
