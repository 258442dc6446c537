// An in-process stand-in for the MATLAB/Octave host, for tests and fuzzing:
// it implements the mx and mex functions of hosts/mex/include/mex.h, builds the
// argument arrays a test needs (numeric arrays of every class, cells with
// unset elements, sparse matrices with their index arrays, complex,
// logical, char, struct, function handle),
// and calls a gateway the way the host does:
//
//   testhost::Array adj = testhost::rowCell(testhost::cells(
//       testhost::rowVector({2}), testhost::rowVector({1})));
//   ...
//   testhost::CallResult r = testhost::call(mexFunction, 1, {adj.get(), ...});
//   if (r.failed()) std::puts(r.error.c_str());
//   const double* best = mxGetPr(r.outputs[0].get());
//
// The error service ends the call by throwing a HostError, which call()
// catches; warnings and printed text are recorded in the order they came.
// Arrays that the gateway creates but does not hand back are released after
// the call, as the host would. Misuse of the interface (a null array, a cell
// index out of range, a gateway that goes on after the error service) is
// reported on stderr and aborts, so that tests and the fuzzer see it.
//
// Only standard C++: the same sources are meant to build, with MX_COMPAT_32,
// as stand-ins for libmx and libmex on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace testhost {

struct ArrayDeleter {
  void operator()(mxArray* array) const;
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;
using Dims = std::vector<mwSize>;

// ---- Building arguments. Dimensions are normalised as the host does: at
// least two, trailing singletons beyond the second dropped. Values are in
// column order.

// A real full array of a numeric class (double, single, int8 ... uint64), the
// values converted to it as MATLAB and Octave convert a double: to an
// integer class rounded to nearest (halves away from zero), saturated at
// the class's limits, NaN to 0; to single as a C++ cast would.
Array numeric(mxClassID class_id, const Dims& dims, const std::vector<double>& values);
Array doubles(const Dims& dims, const std::vector<double>& values);
Array rowVector(const std::vector<double>& values);     // 1 x n double
Array columnVector(const std::vector<double>& values);  // n x 1 double
Array scalar(double value);                             // 1 x 1 double

// A cell array holding `elements` in column order; a null element is an unset
// cell, which the host hands over as a null array.
Array cellArray(const Dims& dims, std::vector<Array> elements);
Array rowCell(std::vector<Array> elements);  // 1 x n

// A list of arrays in one expression (initializer lists cannot move).
template <class... A>
std::vector<Array> cells(A&&... arrays) {
  std::vector<Array> list;
  list.reserve(sizeof...(arrays));
  (list.push_back(std::move(arrays)), ...);
  return list;
}

// Arrays that are not real full numeric ones.
Array complexDoubles(const Dims& dims, const std::vector<double>& real_parts);
// Sparse double: `nonzeros` are the only values stored, as in the host, so a
// reader that takes rows x cols values from it reads past its data. It has
// no index arrays (so that a billion columns cost nothing): for arguments
// whose entries no reader may look at; asking for them is misuse.
Array sparseDoubles(mwSize rows, mwSize cols, const std::vector<double>& nonzeros);

// A sparse matrix as the host stores it, in compressed columns (rows
// increasing within each column), holding exactly the given entries
// (0-based); a zero among them is an entry stored as zero, which only a
// MEX file makes. Of class double (with `complex`, zero imaginary parts)
// or logical (a nonzero value is true). Every index array and the values
// are exactly as long as the entries need, so that reading past them is
// caught by the sanitizers.
struct SparseEntry {
  mwIndex row;
  mwIndex col;
  double value;
};
Array sparse(mxClassID class_id, mwSize rows, mwSize cols, std::vector<SparseEntry> entries,
             bool complex = false);
Array logicals(const Dims& dims, const std::vector<bool>& values);
Array chars(const std::string& text);  // 1 x n, two bytes per character
Array structs(const Dims& dims);       // no fields, no data
Array object();                        // 1 x 1 class object (a MATLAB string, say), no data
Array functionHandle();                // 1 x 1, no data
// An array of the given class and dimensions with no data at all, for sizes
// that no test can allocate; reading its data is a fault.
Array withoutData(mxClassID class_id, const Dims& dims);

// Field `name` of element `index` of a struct array; null when the array has
// no such field or the field is unset.
const mxArray* field(const mxArray* array, const char* name, std::size_t index = 0);

// ---- Calling a gateway.

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Warnings, printed text and errors; the host's functions that the call
// asked something of (mexCallMATLABWithTrap: the function's name) and the
// commands it had the host run (mexEvalString: the command).
struct Event {
  enum class Kind { Warning, Print, Error, Call, Eval };
  Kind kind;
  std::string text;
};

struct CallResult {
  bool failed() const { return error_raised; }

  bool error_raised = false;
  std::string error;  // the text given to the error service
  std::string error_identifier;  // its identifier (mexErrMsgIdAndTxt); empty for none
  // One slot per requested output (at least one, as the host provides);
  // null where the gateway assigned nothing.
  std::vector<Array> outputs;
  std::vector<Event> events;
  // Arrays the gateway created but left out of the output slots.
  std::size_t arrays_discarded = 0;

  std::vector<std::string> warnings() const;
  std::string printed() const;  // all printed text, concatenated
};

// Calls `entry` as the host would, with nlhs requested outputs and the given
// inputs (null entries are passed as they are).
CallResult call(MexFunction entry, int nlhs, const std::vector<const mxArray*>& inputs);

// Called by the error service with the message before it ends the call, while
// the gateway's frames are still on the stack; null for none. Lets a test
// look at what the gateway still holds at that moment.
using ErrorObserver = void (*)(const char* message);
void setErrorObserver(ErrorObserver observer);

// While on, the warning service ends the call as the error service does, with
// the warning's text (a user's warnings turned into errors). Off by default.
void setWarningsAreErrors(bool on);

// The exception with which the error service ends a call. Deliberately not a
// std::exception, so that only a catch (...) could swallow it.
struct HostError {
  std::string message;
  std::string identifier;
};

// ---- The host's functions that mexCallMATLABWithTrap reaches: only
// maxNumCompThreads, which answers with the array that `answer` makes (a
// fresh one for every question), or, while `answer` is null (the default),
// fails as the call of a function the host lacks does, with an exception
// object. Any other name fails so too.
using HostAnswer = Array (*)();
void setComputationalThreadsAnswer(HostAnswer answer);

// ---- The interrupt flag (utIsInterruptPending, MATLAB's libut).

// From the given question on (1 = the first), utIsInterruptPending says
// yes, as after the user pressed Ctrl-C; 0 (the default) never. Counting
// starts afresh with every call of this function.
void setInterruptFromQuestion(long long question);
// How often utIsInterruptPending has been asked since then.
long long interruptQuestions();

// Reports misuse of the host interface and aborts.
[[noreturn]] void misuse(const char* what);

}  // namespace testhost
