// pottsAnneal as an Octave function of its own (pottsAnneal.oct), over
// Octave's values: the caller's cell arrays, their cells and numeric arrays,
// and the compact form's SparseMatrix or SparseBoolMatrix and Matrix, are
// read where they are, without the copies that Octave's MEX interface makes
// of every cell. The gateway is the same as the .mex's
// (gateway/gateway.h); this file is its adapter for octave_value, the
// host services over Octave's warning, output and interrupt flag, and the
// DEFUN_DLD entry point.
//
// Everything a user sees is what the .mex shows in Octave: errors as
// Octave's mexErrMsgTxt raises them ("pottsAnneal: " before the text, a
// final newline dropped, no identifier), warnings as mexWarnMsgTxt gives
// them, printed lines on octave_stdout, the same outputs and the same
// generator behaviour.
#include <octave/oct.h>

#include <octave/Cell.h>
#include <octave/boolSparse.h>
#include <octave/dSparse.h>
#include <octave/interpreter.h>
#include <octave/parse.h>
#include <octave/pager.h>
#include <octave/pt-eval.h>
#include <octave/ov-float.h>
#include <octave/ov-flt-re-mat.h>
#include <octave/ov-int16.h>
#include <octave/ov-int32.h>
#include <octave/ov-int64.h>
#include <octave/ov-int8.h>
#include <octave/ov-re-mat.h>
#include <octave/ov-scalar.h>
#include <octave/ov-uint16.h>
#include <octave/ov-uint32.h>
#include <octave/ov-uint64.h>
#include <octave/ov-uint8.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "common/host_services.h"
#include "common/random_source.h"
#include "gateway/gateway.h"
#include "gateway/host_call.h"
#include "hosts/octave/octave_interrupt.h"
#include "model/types.h"
#include "pottsAnneal_help.h"  // generated from hosts/pottsAnneal.m

namespace {

using potts::callHost;
using potts::gateway::NumberData;
using potts::gateway::NumberType;
using potts::gateway::Shape;

constexpr char kFunctionName[] = "pottsAnneal";

NumberType numberType(builtin_type_t type) {
  switch (type) {
    case btyp_double: return NumberType::kDouble;
    case btyp_float: return NumberType::kSingle;
    case btyp_int8: return NumberType::kInt8;
    case btyp_uint8: return NumberType::kUInt8;
    case btyp_int16: return NumberType::kInt16;
    case btyp_uint16: return NumberType::kUInt16;
    case btyp_int32: return NumberType::kInt32;
    case btyp_uint32: return NumberType::kUInt32;
    case btyp_int64: return NumberType::kInt64;
    case btyp_uint64: return NumberType::kUInt64;
    default: return NumberType::kNone;
  }
}

template <class Matrix, class Scalar>
bool isEither(int type_id) {
  return type_id == Matrix::static_type_id() || type_id == Scalar::static_type_id();
}

// Whether the value keeps its elements of `type` in one block of its own,
// in column order: the full matrices and the scalars of each numeric class.
// Ranges, diagonal, permutation and lazy index matrices do not.
bool storesItsElements(const octave_value& value, NumberType type) {
  const int id = value.type_id();
  switch (type) {
    case NumberType::kDouble: return isEither<octave_matrix, octave_scalar>(id);
    case NumberType::kSingle: return isEither<octave_float_matrix, octave_float_scalar>(id);
    case NumberType::kInt8: return isEither<octave_int8_matrix, octave_int8_scalar>(id);
    case NumberType::kUInt8: return isEither<octave_uint8_matrix, octave_uint8_scalar>(id);
    case NumberType::kInt16: return isEither<octave_int16_matrix, octave_int16_scalar>(id);
    case NumberType::kUInt16: return isEither<octave_uint16_matrix, octave_uint16_scalar>(id);
    case NumberType::kInt32: return isEither<octave_int32_matrix, octave_int32_scalar>(id);
    case NumberType::kUInt32: return isEither<octave_uint32_matrix, octave_uint32_scalar>(id);
    case NumberType::kInt64: return isEither<octave_int64_matrix, octave_int64_scalar>(id);
    case NumberType::kUInt64: return isEither<octave_uint64_matrix, octave_uint64_scalar>(id);
    case NumberType::kNone: break;
  }
  return false;
}

// The host-array adapter over Octave's values. An argument or a cell is a
// pointer to the caller's octave_value, which lives for the whole call.
class OctaveValues {
 public:
  using Array = const octave_value*;

  // The values of a real full numeric array; `converted` holds a full copy
  // of one that has no element block of its own (a range such as 1:3).
  struct Numbers : NumberData {
    octave_value converted;
  };

  // A sparse array's compressed columns, read where they lie: `doubles` or
  // `logicals` shares the caller's arrays (a copy of the handle, not of
  // the data) and keeps them alive.
  struct Sparse : potts::gateway::SparseColumns<octave_idx_type> {
    SparseMatrix doubles;
    SparseBoolMatrix logicals;
  };

  OctaveValues(const octave_value_list& args, int nargout) : args_(args), nargout_(nargout) {}

  Shape shape(Array value) const {
    return callHost([value] {
      const dim_vector dims = value->dims();
      return Shape{static_cast<unsigned long long>(dims.ndims()),
                   static_cast<unsigned long long>(dims(0)),
                   static_cast<unsigned long long>(dims(1))};
    });
  }

  bool isCell(Array value) const { return value->iscell(); }

  // The gateway walks one cell array at a time, so the Cell of the last one
  // asked for is kept: it shares the caller's elements, and reading it
  // through a const Cell copies nothing.
  Array cell(Array cells, std::int32_t i) const {
    if (cells != cells_of_) {
      cells_ = callHost([cells] { return cells->cell_value(); });
      cells_of_ = cells;
    }
    const Cell& elements = cells_;
    return &elements.xelem(static_cast<octave_idx_type>(i));
  }

  Numbers numbers(Array value) const {
    return callHost([value] {
      Numbers numbers;
      if (value->issparse()) return numbers;
      const NumberType type = numberType(value->builtin_type());
      if (type == NumberType::kNone) return numbers;
      const octave_value* full = value;
      if (!storesItsElements(*value, type)) {
        numbers.converted = value->full_value();
        if (!storesItsElements(numbers.converted, type)) return numbers;
        full = &numbers.converted;
      }
      numbers.type = type;
      numbers.data = full->mex_get_data();
      if (numbers.data == nullptr) numbers.type = NumberType::kNone;
      return numbers;
    });
  }

  bool isSparse(Array value) const { return value->issparse(); }
  // Read through const handles: a non-const access would make the shared
  // arrays the handle's own, a copy.
  Sparse sparse(Array value) const {
    return callHost([value] {
      Sparse columns;
      if (value->iscomplex()) return columns;
      if (value->islogical()) {
        columns.logicals = value->sparse_bool_matrix_value();
        const SparseBoolMatrix& matrix = columns.logicals;
        columns.type = potts::gateway::SparseType::kLogical;
        columns.flags = reinterpret_cast<const unsigned char*>(matrix.data());
        columns.row_index = matrix.ridx();
        columns.column_starts = matrix.cidx();
      } else if (value->is_double_type()) {
        columns.doubles = value->sparse_matrix_value();
        const SparseMatrix& matrix = columns.doubles;
        columns.type = potts::gateway::SparseType::kDouble;
        columns.values = matrix.data();
        columns.row_index = matrix.ridx();
        columns.column_starts = matrix.cidx();
      }
      return columns;
    });
  }

  bool isText(Array value) const { return value->is_string(); }
  bool isObject(Array value) const { return value->isobject() || value->is_classdef_object(); }
  std::string text(Array value, std::size_t count) const {
    return callHost([value, count] {
      const charNDArray chars = value->char_array_value();
      return std::string(chars.data(), count);
    });
  }

  int inputCount() const { return static_cast<int>(args_.length()); }
  Array input(int slot) const { return &args_(slot); }
  int outputCount() const { return nargout_; }

  void setBest(const potts::Labelling& best) {
    NDArray row(dim_vector(1, static_cast<octave_idx_type>(best.size())));
    double* labels = row.fortran_vec();
    for (std::size_t i = 0; i < best.size(); ++i) labels[i] = static_cast<double>(best[i]) + 1.0;
    outputs_(potts::gateway::kBestOutput) = row;
  }
  void setMinEnergy(double energy) { outputs_(potts::gateway::kMinEnergyOutput) = energy; }
  // A 1 x 1 struct of five 1 x S rows.
  void setStages(const std::vector<potts::StageRecord>& stages) {
    const auto row = [&](auto value) {
      NDArray values(dim_vector(1, static_cast<octave_idx_type>(stages.size())));
      double* entries = values.fortran_vec();
      for (std::size_t j = 0; j < stages.size(); ++j) entries[j] = value(stages[j]);
      return values;
    };
    octave_scalar_map record;
    record.assign("temp", row([](const potts::StageRecord& s) { return s.temp; }));
    record.assign("steps", row([](const potts::StageRecord& s) { return static_cast<double>(s.steps); }));
    record.assign("energy", row([](const potts::StageRecord& s) { return s.energy; }));
    record.assign("changed", row([](const potts::StageRecord& s) { return static_cast<double>(s.changed); }));
    record.assign("threads", row([](const potts::StageRecord& s) { return static_cast<double>(s.threads); }));
    outputs_(potts::gateway::kStagesOutput) = record;
  }

  octave_value_list& outputs() { return outputs_; }

 private:
  const octave_value_list& args_;
  int nargout_;
  octave_value_list outputs_;
  mutable Array cells_of_ = nullptr;
  mutable Cell cells_;
};

// The outputs that the statement calling the function assigns, set aside
// for as long as one lives.
class LvaluesSetAside {
 public:
  explicit LvaluesSetAside(octave::tree_evaluator& evaluator)
      : evaluator_(evaluator), saved_(evaluator.lvalue_list()) {
    evaluator_.set_lvalue_list(nullptr);
  }
  ~LvaluesSetAside() { evaluator_.set_lvalue_list(saved_); }
  LvaluesSetAside(const LvaluesSetAside&) = delete;
  LvaluesSetAside& operator=(const LvaluesSetAside&) = delete;

 private:
  octave::tree_evaluator& evaluator_;
  const std::list<octave::octave_lvalue>* saved_;
};

// Octave's host services, as its MEX interface gives them to a .mex.
class OctaveHostServices final : public potts::HostServices {
 public:
  // As mexWarnMsgTxt: a final newline is left out of the format, which
  // shows the warning without the "called from" lines.
  void warning(const char* message) override {
    callHost([message] {
      const std::size_t length = std::strlen(message);
      if (length > 0 && message[length - 1] == '\n')
        ::warning("%.*s\n", static_cast<int>(length - 1), message);
      else
        ::warning("%s", message);
    });
  }
  // As mexPrintf: onto Octave's output stream.
  void print(const char* text) override {
    callHost([text] { octave_stdout << text; });
  }
  bool interruptRequested() override { return potts::octave_host::userInterrupted(); }
  // nproc ("overridable"), through feval inside a try, as Octave's
  // mexCallMATLABWithTrap asks: an error is no answer and leaves Octave
  // as it was; an interrupt ends the call as it would anywhere else.
  int computationalThreads() override {
    return callHost([] {
      octave::interpreter* interpreter = octave::interpreter::the_interpreter();
      if (interpreter == nullptr) return 0;
      // While the call's own outputs are being assigned, a function that
      // feval reaches would take them for its own: called as
      // [~, ~, stages] = pottsAnneal(...), an nproc of the user's would
      // leave its answer out. Octave's mexCallMATLAB clears them so too.
      LvaluesSetAside set_aside(interpreter->get_evaluator());
      try {
        const octave_value_list answer = octave::feval("nproc", octave_value("overridable"), 1);
        if (answer.length() < 1) return 0;
        const octave_value& count = answer(0);
        const bool scalar = count.is_double_type() && count.is_real_scalar();
        return scalar ? potts::threadCountOf(count.double_value()) : 0;
      } catch (const octave::execution_exception&) {
        interpreter->recover_from_exception();
        return 0;
      }
    });
  }
  void flush() override {
    callHost([] { octave::flush_stdout(); });
  }
};

// As mexErrMsgTxt raises it: the function's name before the text, and a
// final newline left out of the format (Octave then shows no "called from"
// lines, and the message ends without it).
void raiseError(const char* message) {
  const std::size_t length = std::strlen(message);
  if (length > 0 && message[length - 1] == '\n')
    error("%s: %.*s\n", kFunctionName, static_cast<int>(length - 1), message);
  error("%s: %s", kFunctionName, message);
}

// The generator's state lives as long as the loaded module: each call
// continues the sequence, and a module loaded afresh starts it afresh.
potts::ModuleGenerator module_generator;

}  // namespace

DEFUN_DLD(pottsAnneal, args, nargout, kPottsAnnealHelp) {
  OctaveValues host(args, nargout);
  OctaveHostServices services;
  const potts::gateway::CallOutcome outcome =
      potts::gateway::runGateway(host, services, module_generator);
  switch (outcome.end) {
    case potts::gateway::CallEnd::kCompleted: return host.outputs();
    case potts::gateway::CallEnd::kHostEnded: std::rethrow_exception(outcome.host_exception);
    case potts::gateway::CallEnd::kInterrupted: potts::octave_host::endInterruptedCall();
    case potts::gateway::CallEnd::kArgumentError: break;
  }
  raiseError(potts::gateway::message());
  return octave_value_list();
}
