// pottsAnneal: the MATLAB/Octave function, as a MEX module.
//
//   best = pottsAnneal(adjMat, lambda, local, temp, burning_time)
//   [best, min_energy, stages] = pottsAnneal(..., Name, Value, ...)
//
// The gateway itself (checks, messages, conversions, the run) is written
// once over a host-array adapter (gateway/gateway.h); this file is its
// adapter for MEX arrays, and mexFunction. The same source builds the
// module for Octave (against Octave's mex.h), for MATLAB and Windows (the
// 32-bit-index interface, MX_COMPAT_32) and the in-process test host.
//
// Sizes and indices use the host's mwSize and mwIndex, whatever their width
// (64-bit in Octave, int with -compatibleArrayDims, as the Windows module
// reads a sparse W's index arrays); the gateway range-checks every count
// into 32 bits.
#include "mex.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "common/random_source.h"
#include "hosts/mex/mex_gateway.h"
#include "gateway/gateway.h"
#include "hosts/mex/mex_host_services.h"
#include "model/types.h"

namespace {

using potts::gateway::NumberData;
using potts::gateway::NumberType;
using potts::gateway::Shape;

NumberType numberType(mxClassID class_id) {
  switch (class_id) {
    case mxDOUBLE_CLASS: return NumberType::kDouble;
    case mxSINGLE_CLASS: return NumberType::kSingle;
    case mxINT8_CLASS: return NumberType::kInt8;
    case mxUINT8_CLASS: return NumberType::kUInt8;
    case mxINT16_CLASS: return NumberType::kInt16;
    case mxUINT16_CLASS: return NumberType::kUInt16;
    case mxINT32_CLASS: return NumberType::kInt32;
    case mxUINT32_CLASS: return NumberType::kUInt32;
    case mxINT64_CLASS: return NumberType::kInt64;
    case mxUINT64_CLASS: return NumberType::kUInt64;
    default: return NumberType::kNone;
  }
}

// The host-array adapter over the MEX interface. An unset cell (a null
// array) is the empty 0 x 0 array it shows as, with no numbers.
class MexArrays {
 public:
  using Array = const mxArray*;
  using Numbers = NumberData;
  using Sparse = potts::gateway::SparseColumns<mwIndex>;

  MexArrays(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
      : nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

  Shape shape(Array array) const {
    if (array == nullptr) return {2, 0, 0};
    const mwSize* dims = mxGetDimensions(array);
    return {static_cast<unsigned long long>(mxGetNumberOfDimensions(array)),
            static_cast<unsigned long long>(dims[0]), static_cast<unsigned long long>(dims[1])};
  }
  bool isCell(Array array) const { return mxIsCell(array); }
  Array cell(Array cells, std::int32_t i) const {
    return mxGetCell(cells, static_cast<mwIndex>(i));
  }
  // Real full arrays of a numeric class; mxGetPr of anything else would be
  // misread (or read past its end).
  Numbers numbers(Array array) const {
    if (array == nullptr || !mxIsNumeric(array) || mxIsComplex(array) || mxIsSparse(array))
      return {};
    const NumberType type = numberType(mxGetClassID(array));
    if (type == NumberType::kDouble) return {type, mxGetPr(array)};
    return {type, mxGetData(array)};
  }

  bool isSparse(Array array) const { return array != nullptr && mxIsSparse(array); }
  // The host's own index arrays and values, as they lie.
  Sparse sparse(Array array) const {
    Sparse columns;
    if (mxIsComplex(array)) return columns;
    const mxClassID class_id = mxGetClassID(array);
    if (class_id == mxDOUBLE_CLASS) {
      columns.type = potts::gateway::SparseType::kDouble;
      columns.values = mxGetPr(array);
    } else if (class_id == mxLOGICAL_CLASS) {
      columns.type = potts::gateway::SparseType::kLogical;
      columns.flags = reinterpret_cast<const unsigned char*>(mxGetLogicals(array));
    } else {
      return columns;
    }
    columns.row_index = mxGetIr(array);
    columns.column_starts = mxGetJc(array);
    return columns;
  }

  bool isText(Array array) const { return array != nullptr && mxGetClassID(array) == mxCHAR_CLASS; }
  // MATLAB's string scalars among them, which the MEX interface cannot read
  // without calling back into MATLAB. MATLAB's opaque and object classes
  // and the ids of its classdef types all follow the function handle's
  // (Octave's mex.h names none of them); Octave gives its objects unknown.
  bool isObject(Array array) const {
    if (array == nullptr) return false;
    const mxClassID id = mxGetClassID(array);
    return id == mxUNKNOWN_CLASS || static_cast<int>(id) > static_cast<int>(mxFUNCTION_CLASS);
  }
  // Octave's characters are bytes; MATLAB's are UTF-16, of which only ASCII
  // is shown as it is.
  std::string text(Array array, std::size_t count) const {
    const auto* chars = static_cast<const mxChar*>(mxGetData(array));
    std::string text(count, '?');
    for (std::size_t n = 0; n < count; ++n) {
      const auto unit = static_cast<unsigned long>(chars[n]);
      if (sizeof(mxChar) == 1 || unit < 0x80) text[n] = static_cast<char>(unit);
    }
    return text;
  }

  int inputCount() const { return nrhs_; }
  Array input(int slot) const { return prhs_[slot]; }
  int outputCount() const { return nlhs_; }

  // The best labelling as a 1 x num_nodes row of 1-based labels.
  void setBest(const potts::Labelling& best) {
    const mwSize dims[2] = {1, static_cast<mwSize>(best.size())};
    mxArray* row = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    plhs_[potts::gateway::kBestOutput] = row;
    double* labels = mxGetPr(row);
    for (std::size_t i = 0; i < best.size(); ++i) labels[i] = static_cast<double>(best[i]) + 1.0;
  }
  void setMinEnergy(double energy) {
    plhs_[potts::gateway::kMinEnergyOutput] = mxCreateDoubleScalar(energy);
  }
  // A 1 x 1 struct of five 1 x S rows.
  void setStages(const std::vector<potts::StageRecord>& stages) {
    const char* names[] = {"temp", "steps", "energy", "changed", "threads"};
    mxArray* record = mxCreateStructMatrix(1, 1, 5, names);
    plhs_[potts::gateway::kStagesOutput] = record;
    const mwSize dims[2] = {1, static_cast<mwSize>(stages.size())};
    const auto row = [&](int field, auto value) {
      mxArray* values = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
      double* entries = mxGetPr(values);
      for (std::size_t j = 0; j < stages.size(); ++j) entries[j] = value(stages[j]);
      mxSetFieldByNumber(record, 0, field, values);
    };
    row(0, [](const potts::StageRecord& s) { return s.temp; });
    row(1, [](const potts::StageRecord& s) { return static_cast<double>(s.steps); });
    row(2, [](const potts::StageRecord& s) { return s.energy; });
    row(3, [](const potts::StageRecord& s) { return static_cast<double>(s.changed); });
    row(4, [](const potts::StageRecord& s) { return static_cast<double>(s.threads); });
  }

 private:
  int nlhs_;
  mxArray** plhs_;
  int nrhs_;
  const mxArray** prhs_;
};

}  // namespace

void potts::pottsAnnealGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                               RandomSource& source) {
  MexArrays host(nlhs, plhs, nrhs, prhs);
  MexHostServices services;
  const gateway::CallOutcome outcome = gateway::runGateway(host, services, source);
  switch (outcome.end) {
    case gateway::CallEnd::kCompleted: return;
    // A warning turned into an error ends the call the host's own way, with
    // the host's own message: its exception goes back to it as it came.
    case gateway::CallEnd::kHostEnded: std::rethrow_exception(outcome.host_exception);
    case gateway::CallEnd::kInterrupted: endInterruptedCall(); return;
    case gateway::CallEnd::kArgumentError: break;
  }
  mexErrMsgTxt(gateway::message());
}

namespace {
// The generator's state lives as long as the loaded module: each call
// continues the sequence, and a module loaded afresh starts it afresh.
potts::ModuleGenerator module_generator;
}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  potts::pottsAnnealGateway(nlhs, plhs, nrhs, prhs, module_generator);
}
