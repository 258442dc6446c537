// What the stand-in host keeps between the mx functions, the mex services and
// the call: the array type, the arrays created during a call, and the log of
// warnings, printed text and errors.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/testhost/testhost.h"

struct mxArray_tag {
  mxClassID class_id = mxUNKNOWN_CLASS;
  testhost::Dims dims;
  bool sparse = false;
  bool complex = false;
  // Exactly the bytes of the stored values (for a sparse array only its
  // nonzeros), so that reading past them is caught by the sanitizers.
  std::unique_ptr<unsigned char[]> data;
  std::unique_ptr<unsigned char[]> imag_data;
  // A sparse array's compressed columns, exactly as many as it stores (the
  // rows of its entries; its columns' starts and one past the last); none
  // for one built of its nonzeros' values alone (sparseDoubles).
  std::unique_ptr<mwIndex[]> row_index;
  std::unique_ptr<mwIndex[]> column_starts;
  // Cell arrays: one entry per element, null for an unset cell. Struct
  // arrays: one per element and field, the fields of an element together;
  // null for an unset field.
  std::vector<testhost::Array> elements;
  std::vector<std::string> field_names;
};

namespace testhost {

// Arrays created through mxCreate* since beginArena(); endArena() hands them
// over and forgets them.
void beginArena();
std::vector<Array> endArena();
// Puts an array into the arena: the call's own until it hands it back or
// releases it.
mxArray* keepForCall(Array array);

// The services' log since beginLog(); endLog() hands it over.
void beginLog();
std::vector<Event> endLog();
// How often the error service has been called since beginLog().
int errorCalls();

std::size_t elementCount(const Dims& dims);

}  // namespace testhost
