// The table of malformed calls of pottsAnneal, written once for the tests
// that make them through the in-process host (tests/gateway_test.cpp) and
// under Wine against the Windows module (tests/windows/calls.cpp): each case
// changes the base call (the chain 1 - 2 - 3) and names the error the call
// must end with, and the warnings shown before it.
//
//   for (const gateway_cases::ArgumentCase& c : gateway_cases::argumentCases()) {
//     std::vector<testhost::Array> inputs = gateway_cases::callInputs(c);
//     ... call with c.nlhs outputs; expect c.message and c.warnings ...
//   }
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/testhost/testhost.h"

namespace gateway_cases {

using testhost::Array;
using testhost::cells;
using testhost::columnVector;
using testhost::rowCell;
using testhost::rowVector;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The texts the caller sees, written out here rather than taken from the
// gateway, so that a changed text fails.
const std::string kWrongInputCount = "Incorrect number of inputs.";
// Being const at namespace scope, these strings are separate copies in each source file that
// includes the header, built in the order written here. The tables further down are functions, so
// they read the strings when called and not while they are being built.
const std::string kTooManyOutputs = "Too many output arguments.";
// The shape "1x(num_nodes)" is literal text: unlike the range messages such as "1..3" in the
// cases, no number is filled in here.
const std::string kAdjMatMessage = "adjMat must be 1x(num_nodes) cell array";
// The "{i}" is part of the text and no placeholder: the message does not say which cell failed.
// Messages about a value or a class do, and the cases write that cell number out, as in
// "adjMat{2}(2)".
const std::string kAdjMatCellMessage =
    "each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)";
// The newline at the end belongs to the text, while the message for a single cell of local has
// none. Trimming either one would make a comparison of whole strings fail.
const std::string kLocalMessage =
    "local must be a cell array in size 1x(num_nodes), each cell {i} is a column vector in "
    "length (num_values(i))\n";
const std::string kLocalCellMessage =
    "each cell {i} in the local cell-array must be a column vector (num_values(i))x1";
// A warning and not an error: it goes into a case's warnings, and the call carries on with uniform
// weights until something else ends it. It has a newline in the middle and none at the end.
const std::string kLambdaWarning =
    "lambda must be a cell array in size: 1x(num_nodes)\nuniform potentials are taken as a "
    "default.";
// Ends in a newline, as the messages for temp and burning_time do.
const std::string kLambdaCellMessage =
    "each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))\n";
const std::string kTempMessage = "temp must be a row vector: 1x(schedule length)\n";
const std::string kBurningTimeMessage =
    "burning_time must be a row vector: 1x(schedule length)\n";
const std::string kClampWarning =
    "temperature must be >= 0.01 for numeric stability. updated temperature to 0.01 instead "
    "of the given one\n";

// The name is the argument as the caller would write it, with its cell where there is one:
// "local{2}" gives "local{2} must be a real, full numeric array ...". The cases use it for
// complex, sparse, logical, struct and cell inputs.
inline std::string notRealNumbers(const std::string& name) {
  return name + " must be a real, full numeric array (double, single or an integer class)";
}

// The five arguments, in the caller's order.
struct Args {
  // The order of passing is not the order of checking: lambda stands before local here, yet the
  // cases expect an error in local to win over one in lambda. Swapping fields would also change
  // what the caller passes as its second and third inputs.
  Array adjMat, lambda, local, temp, burning_time;

  // Gives plain pointers taken from the fields and hands over no ownership, so the result must not
  // outlive this Args, nor be used after a field has been replaced or moved from.
  std::vector<const mxArray*> inputs() const {
    return {adjMat.get(), lambda.get(), local.get(), temp.get(), burning_time.get()};
  }
};

// The chain 1 - 2 - 3, two labels per node, one stage.
inline Args chain() {
  // Built anew at each call, so a case can change its copy freely without touching the next case's
  // arguments.
  Args args;
  // Neighbours are numbered from 1 and each edge is listed at both its ends: node 2 names 1 and 3,
  // and both of them name 2.
  args.adjMat = rowCell(cells(rowVector({2}), rowVector({1, 3}), rowVector({2})));
  // One weight per neighbour, cell by cell in the shape of adjMat. A case that changes the length
  // of an adjMat cell must change the matching cell here too, unless the mismatch is what it
  // tests.
  args.lambda = rowCell(cells(rowVector({1}), rowVector({1, 1}), rowVector({1})));
  // The length of each column is that node's number of labels, two throughout, which is where the
  // "1..2" in the InitialLabels messages comes from.
  args.local = rowCell(cells(columnVector({1, 2}), columnVector({2, 1}), columnVector({1, 1})));
  // One temperature is one stage. burning_time must have as many entries, so a case that wants two
  // stages has to set both.
  args.temp = rowVector({1});
  args.burning_time = rowVector({10});
  return args;
}

// The tables fill this struct by position, in the order of the fields. A new field belongs at the
// end and with a default; put in the middle, it would shift the values of the existing rows.
struct ArgumentCase {
  // Points at a string literal in the table, so nothing has to own or free it.
  const char* name;
  // Called without a test for emptiness, and an empty std::function would throw
  // std::bad_function_call. A case with nothing to change therefore passes a lambda that does
  // nothing.
  std::function<void(Args&)> change;  // of the chain's arguments
  // The full text, including a trailing newline where the constant has one.
  std::string message;                // the error the call ends with
  // The number of outputs the call asks for. Four is one too many, and the rows that ask for four
  // expect that error even when an argument or an option is bad as well.
  int nlhs;
  // Must not be negative: the cast to std::size_t in callInputs would turn -1 into an enormous
  // size.
  int nrhs = 5;                       // fewer: the first ones; more: scalars appended
  // Empty for most rows. A row that expects a warning has to write nrhs out first, since the
  // fields are filled by position.
  std::vector<std::string> warnings = {};  // shown before the error
  // Inputs after the five (nrhs is then ignored).
  std::function<std::vector<Array>()> options = {};
};

// The inputs of a case's call, owned by the caller.
inline std::vector<Array> callInputs(const ArgumentCase& c) {
  // The steps are: a fresh chain, the case's change, then the count. The change thus sees the full
  // five arguments even in a case that passes fewer of them.
  Args args = chain();
  c.change(args);
  // The order here is the order of the call and has to match Args. The fields are moved from, so
  // args must not be read after this statement.
  std::vector<Array> inputs = cells(std::move(args.adjMat), std::move(args.lambda),
                                    std::move(args.local), std::move(args.temp),
                                    std::move(args.burning_time));
  // An empty std::function tests false, which tells a case without options from one whose options
  // happen to be few.
  if (c.options) {
    // The vector that options() returns is a temporary, but the range-for keeps it alive until the
    // loop ends, so its arrays can be moved out one by one.
    for (Array& option : c.options()) inputs.push_back(std::move(option));
    // Returning here is what makes nrhs count for nothing beside options: the inputs are neither
    // cut nor padded, so five arguments and a name with its value make seven.
    return inputs;
  }
  // Cuts from the end: 4 drops burning_time, and 0 leaves no inputs at all. With 6 the loop below
  // appends one scalar 1 instead, and with 5 neither step does anything.
  if (c.nrhs < 5) inputs.resize(static_cast<std::size_t>(c.nrhs));
  while (inputs.size() < static_cast<std::size_t>(c.nrhs)) inputs.push_back(testhost::scalar(1));
  return inputs;
}

// Builds the whole table at each call. The rows are copied out of the initializer list into the
// vector, so whatever a change captures has to be copyable.
inline std::vector<ArgumentCase> argumentCases() {
  // Rows without options get plain scalars as extra inputs, so "six inputs" has the number 1 in
  // sixth place. The row with six inputs and three outputs also fixes that three outputs do not
  // bring the error for too many of them.
  return {
      // The counts.
      {"four inputs", [](Args&) {}, kWrongInputCount, 1, 4},
      {"six inputs, three outputs", [](Args&) {}, kWrongInputCount, 3, 6},
      {"no inputs", [](Args&) {}, kWrongInputCount, 0, 0},

      {"four outputs", [](Args&) {}, kTooManyOutputs, 4},

      // adjMat, the whole and cell by cell.
      {"adjMat a column of cells",
       [](Args& a) {
         // Three cells are the right count for the chain; the orientation, 3x1, is the one thing
         // wrong.
         a.adjMat = testhost::cellArray({3, 1}, cells(rowVector({2}), rowVector({1, 3}),
                                                      rowVector({2})));
       },
       kAdjMatMessage, 1},
      {"adjMat numeric", [](Args& a) { a.adjMat = rowVector({2, 1, 2}); }, kAdjMatMessage, 1},
      {"adjMat three-dimensional",
       [](Args& a) {
         // mxGetN multiplies the dimensions after the first, so 1x1x2 looks like 1x2 to a check on
         // mxGetM and mxGetN alone. The number of dimensions has to be looked at too.
         a.adjMat = testhost::cellArray({1, 1, 2}, cells(rowVector({2}), rowVector({1})));
       },
       kAdjMatMessage, 1},
      {"adjMat a struct", [](Args& a) { a.adjMat = testhost::structs({1, 3}); }, kAdjMatMessage,
       1},
      {"adjMat cell empty 0x0",
       [](Args& a) {
         // 0x0 is what [] gives in MATLAB, and it has no row. A node without neighbours is written
         // as 1x0, which the cases for lambda use without an error from adjMat.
         a.adjMat = rowCell(cells(rowVector({2}), testhost::doubles({0, 0}, {}), rowVector({2})));
       },
       kAdjMatCellMessage, 1},
      {"adjMat cell a column",
       [](Args& a) {
         // Both neighbours are valid, but they stand in a 2x1 column.
         a.adjMat = rowCell(cells(rowVector({2}), columnVector({1, 3}), rowVector({2})));
       },
       kAdjMatCellMessage, 1},
      {"adjMat cell unset",
       [](Args& a) { a.adjMat = rowCell(cells(rowVector({2}), Array(), rowVector({2}))); },
       kAdjMatCellMessage, 1},

      // local, the whole, then every cell's shape before any value.
      {"local 2 x num_nodes",
       [](Args& a) {
         // Three columns agree with num_nodes, and each of the six cells is a good column vector,
         // so the second row of cells is the sole fault.
         a.local = testhost::cellArray(
             {2, 3}, cells(columnVector({1, 1}), columnVector({1, 1}), columnVector({1, 1}),
                           columnVector({1, 1}), columnVector({1, 1}), columnVector({1, 1})));
       },
       kLocalMessage, 1},
      {"local one cell short",
       [](Args& a) { a.local = rowCell(cells(columnVector({1, 1}), columnVector({1, 1}))); },
       kLocalMessage, 1},
      {"local numeric", [](Args& a) { a.local = rowVector({1, 1, 1}); }, kLocalMessage, 1},
      {"local cell a row vector",
       [](Args& a) {
         // A row of three and not a column. Had it been a 1x1 cell, row and column would look the
         // same and the case would test nothing.
         a.local = rowCell(cells(columnVector({1, 1}), rowVector({1, 2, 3}), columnVector({1, 1})));
       },
       kLocalCellMessage, 1},
      {"local cell unset",
       [](Args& a) { a.local = rowCell(cells(columnVector({1, 1}), Array(), columnVector({1, 1}))); },
       kLocalCellMessage, 1},

      // lambda cells (the whole argument's wrong forms only warn).
      {"lambda cell one entry short",
       [](Args& a) { a.lambda = rowCell(cells(rowVector({1}), rowVector({1}), rowVector({1}))); },
       kLambdaCellMessage, 1},
      {"lambda cell a column of two",
       [](Args& a) {
         // Two entries match the two neighbours of node 2, so a check that merely counted elements
         // would let this column pass.
         a.lambda = rowCell(cells(rowVector({1}), columnVector({1, 1}), rowVector({1})));
       },
       kLambdaCellMessage, 1},
      {"lambda cell 0x0 for a node without neighbours",
       [](Args& a) {
         // Node 3 loses its neighbour, written as a valid 1x0 cell, and node 2 keeps only node 1.
         // That is why the second cell of lambda shrinks to one weight as well.
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({1}), testhost::doubles({1, 0}, {})));
         // The third cell holds no elements, just like its 1x0 neighbour list; what differs is the
         // number of rows, 0 against 1.
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1}), testhost::doubles({0, 0}, {})));
       },
       kLambdaCellMessage, 1},
      {"lambda cell unset",
       [](Args& a) { a.lambda = rowCell(cells(rowVector({1}), Array(), rowVector({1}))); },
       kLambdaCellMessage, 1},

      // The schedule.
      {"temp a column", [](Args& a) { a.temp = columnVector({1, 2}); }, kTempMessage, 1},
      {"temp three-dimensional", [](Args& a) { a.temp = testhost::doubles({1, 1, 2}, {1, 2}); },
       kTempMessage, 1},
      {"burning_time one too many",
       [](Args& a) { a.burning_time = rowVector({10, 10}); }, kBurningTimeMessage, 1},
      {"burning_time a column",
       [](Args& a) {
         // Two stages, so that the two entries of burning_time are the right number and only their
         // orientation is wrong.
         a.temp = rowVector({1, 1});
         a.burning_time = columnVector({10, 10});
       },
       kBurningTimeMessage, 1},

      // Which argument wins when two are wrong: the one read first.
      {"too many outputs before a bad adjMat",
       [](Args& a) { a.adjMat = rowVector({1}); }, kTooManyOutputs, 4},
      {"bad adjMat before everything",
       [](Args& a) {
         // Three arguments are wrong at once, and the message for adjMat shows that it is checked
         // before local and temp. The call asks for two outputs, a permitted count.
         a.adjMat = rowVector({1});
         a.local = rowVector({1});
         a.temp = columnVector({1, 2});
       },
       kAdjMatMessage, 2},
      {"bad local before a bad lambda cell",
       [](Args& a) {
         // local is numeric and lambda's second cell is one weight short. The caller passes lambda
         // first, but local's error is the one expected.
         a.local = rowVector({1, 1, 1});
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1}), rowVector({1})));
       },
       kLocalMessage, 1},
      {"bad lambda cell before bad temp",
       [](Args& a) {
         // The second cell of lambda has one weight for two neighbours, and temp is a column;
         // lambda's error has to come first.
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1}), rowVector({1})));
         a.temp = columnVector({1, 2});
       },
       kLambdaCellMessage, 1},

      // Values the core cannot work with.
      {"neighbour 0", [](Args& a) {
         // The message counts cells and places from 1 as the caller does: {1}(1) is the first
         // entry of the first cell. The 3 in "1..3" is the chain's number of nodes.
         a.adjMat = rowCell(cells(rowVector({0}), rowVector({1, 3}), rowVector({2})));
       }, "adjMat{1}(1) must be a node number in 1..3", 1},
      {"neighbour 0.5 truncates to 0", [](Args& a) {
         // Expects the same error as neighbour 0, so a fraction below 1 must not be rounded up to
         // node 1.
         a.adjMat = rowCell(cells(rowVector({0.5}), rowVector({1, 3}), rowVector({2})));
       }, "adjMat{1}(1) must be a node number in 1..3", 1},
      {"neighbour past num_nodes", [](Args& a) {
         // The first number past the end, in second place of the second cell, hence {2}(2).
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({1, 4}), rowVector({2})));
       }, "adjMat{2}(2) must be a node number in 1..3", 1},
      {"neighbour negative", [](Args& a) {
         // A valid number with its sign turned, in the last cell: the lower bound has to hold
         // there too.
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({1, 3}), rowVector({-2})));
       }, "adjMat{3}(1) must be a node number in 1..3", 1},
      {"neighbour NaN", [](Args& a) {
         // Comparisons such as < and > are false for NaN, so a test of the form "below 1 or above
         // 3" would let it through; the value has to be shown to lie inside the range.
         a.adjMat = rowCell(cells(rowVector({kNaN}), rowVector({1, 3}), rowVector({2})));
       }, "adjMat{1}(1) must be a node number in 1..3", 1},
      {"neighbour Inf", [](Args& a) {
         // Converting an infinite double to an integer is undefined in C++, so the range has to be
         // checked while the value is still a double.
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({kInf, 3}), rowVector({2})));
       }, "adjMat{2}(1) must be a node number in 1..3", 1},
      {"neighbour huge", [](Args& a) {
         // Finite, but beyond what an integer type can hold, so converting first and checking
         // after would be undefined here as well.
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({1, 1e300}), rowVector({2})));
       }, "adjMat{2}(2) must be a node number in 1..3", 1},
      {"local cell without rows", [](Args& a) {
         // 0x1 still has one column and passes as a column vector, so it is the count of
         // potentials that refuses it, with a message that names the cell.
         a.local = rowCell(cells(columnVector({1, 2}), testhost::doubles({0, 1}, {}),
                                 columnVector({1, 1})));
       }, "local{2} must hold at least one potential", 1},
      {"local potential NaN", [](Args& a) {
         // The second entry of the third cell, hence local{3}(2). NaN is not below zero, so a
         // plain test for negative values would miss it.
         a.local = rowCell(cells(columnVector({1, 2}), columnVector({2, 1}), columnVector({1, kNaN})));
       }, "local{3}(2) must be a potential >= 0, not NaN or negative", 1},
      {"local potential negative", [](Args& a) {
         // The bound is 0 itself: a potential of zero is allowed by the message, and -1 is not.
         a.local = rowCell(cells(columnVector({-1, 2}), columnVector({2, 1}), columnVector({1, 1})));
       }, "local{1}(1) must be a potential >= 0, not NaN or negative", 1},
      {"lambda weight NaN", [](Args& a) {
         // The message for weights excludes NaN alone; it sets no bound on sign or size.
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1, kNaN}), rowVector({1})));
       }, "lambda{2}(2) must be a weight, not NaN", 1},
      {"temperature NaN", [](Args& a) {
         // The bad value is in the second stage, so the message has to say temp(2) and not
         // temp(1). burning_time grows along with it, which leaves the NaN as the one fault.
         a.temp = rowVector({1, kNaN});
         a.burning_time = rowVector({1, 1});
       }, "temp(2) must be a temperature, not NaN or +Inf", 1},
      {"temperature +Inf", [](Args& a) { a.temp = rowVector({kInf}); },
       "temp(1) must be a temperature, not NaN or +Inf", 1},
      {"burn-in NaN", [](Args& a) { a.burning_time = rowVector({kNaN}); },
       "burning_time(1) must be a step count in -2147483648..2147483647, not NaN", 1},
      {"burn-in 2^31", [](Args& a) {
         // 2147483648 is 2^31, one more than the largest signed 32-bit integer. A double holds it
         // exactly, so the limit is tested at its very edge.
         a.temp = rowVector({1, 1});
         a.burning_time = rowVector({1, 2147483648.0});
       }, "burning_time(2) must be a step count in -2147483648..2147483647, not NaN", 1},
      {"burn-in below -2^31", [](Args& a) { a.burning_time = rowVector({-2147483649.0}); },
       "burning_time(1) must be a step count in -2147483648..2147483647, not NaN", 1},
      {"burn-in -Inf", [](Args& a) { a.burning_time = rowVector({-kInf}); },
       "burning_time(1) must be a step count in -2147483648..2147483647, not NaN", 1},
      {"burn-in of an integer class beyond 32 bits", [](Args& a) {
         // The values of an int64 array are integers already, so NaN and fractions cannot occur,
         // but 4e9 still exceeds 2147483647 and the range has to be checked for this class too.
         a.burning_time = testhost::numeric(mxINT64_CLASS, {1, 1}, {4e9});
       }, "burning_time(1) must be a step count in -2147483648..2147483647, not NaN", 1},

      // These checks keep the order in which the arguments are read.
      {"bad neighbour value before a later bad adjMat cell", [](Args& a) {
         // Cell 1 holds the bad value 7 and cell 2 has the wrong shape. Expecting the error of
         // cell 1 fixes that adjMat is read a cell at a time, shape and values together.
         a.adjMat = rowCell(cells(rowVector({7}), columnVector({1, 3}), rowVector({2})));
       }, "adjMat{1}(1) must be a node number in 1..3", 1},
      {"every local cell's shape before any local value", [](Args& a) {
         // The opposite of adjMat: cell 1 holds a NaN, yet the wrong shape of cell 2 is reported,
         // because the shapes are gone through in a pass of their own.
         a.local = rowCell(cells(columnVector({kNaN, 1}), rowVector({1, 2}), columnVector({1, 1})));
       }, kLocalCellMessage, 1},
      {"local value before a bad lambda cell", [](Args& a) {
         // Two faults in different arguments: the negative potential in local, and a lambda cell
         // that is one weight short for node 2.
         a.local = rowCell(cells(columnVector({-1, 1}), columnVector({1, 1}), columnVector({1, 1})));
         a.lambda = rowCell(cells(rowVector({1}), rowVector({1}), rowVector({1})));
       }, "local{1}(1) must be a potential >= 0, not NaN or negative", 1},
      // local's cells are checked, cell by cell, for their count, class and
      // values before the table is made: the first failure in that order.
      {"local value before a later cell's class", [](Args& a) {
         // The sparse cell is 2x1, so it gets past the pass over the shapes and fails on its
         // class. The NaN in the cell before it is met first.
         a.local = rowCell(cells(columnVector({1, kNaN}), testhost::sparseDoubles(2, 1, {}),
                                 columnVector({1, 1})));
       }, "local{1}(2) must be a potential >= 0, not NaN or negative", 1},
      {"local value before a later cell without rows", [](Args& a) {
         // Cell 2 has a negative potential and cell 3 has no rows. The count of a cell is checked
         // along with its values and not with the shapes, so cell 2 is reported.
         a.local = rowCell(cells(columnVector({1, 1}), columnVector({-2, 1}),
                                 testhost::doubles({0, 1}, {})));
       }, "local{2}(1) must be a potential >= 0, not NaN or negative", 1},
      {"local class before a later cell's values", [](Args& a) {
         // The same two faults as in the case of a value before a later cell's class, with their
         // places exchanged: now the class error stands in the earlier cell and wins.
         a.local = rowCell(cells(columnVector({1, 1}), testhost::sparseDoubles(2, 1, {}),
                                 columnVector({kNaN, 1})));
       }, notRealNumbers("local{2}"), 1},
      {"local cell without rows before a later cell's class", [](Args& a) {
         // Completes the set: a cell without rows wins over a later cell of the wrong class. All
         // three columns have a permitted shape.
         a.local = rowCell(cells(columnVector({1, 1}), testhost::doubles({0, 1}, {}),
                                 testhost::sparseDoubles(2, 1, {})));
       }, "local{2} must hold at least one potential", 1},
      {"bad temperature before a bad burning_time shape", [](Args& a) {
         // One temperature against two burn-ins is a shape error, but temp's values are checked
         // before burning_time is looked at.
         a.temp = rowVector({kNaN});
         a.burning_time = rowVector({1, 2});
       }, "temp(1) must be a temperature, not NaN or +Inf", 1},
      {"bad burning_time shape before its values", [](Args& a) {
         // Within burning_time the shape comes first: two entries for one stage are refused before
         // either NaN is read.
         a.burning_time = rowVector({kNaN, kNaN});
       }, kBurningTimeMessage, 1},


      // More forms, each a case of its own.
      {"adjMat 1x3x2 unset cells",
       [](Args& a) { a.adjMat = testhost::cellArray({1, 3, 2}, std::vector<Array>(6)); },
       kAdjMatMessage, 1},
      {"adjMat neighbour beyond the last node", [](Args& a) {
         // 4 is again the first number past the end, this time in the first cell, while the other
         // cells stay as the chain has them.
         a.adjMat = rowCell(cells(rowVector({4}), rowVector({1, 3}), rowVector({2})));
       }, "adjMat{1}(1) must be a node number in 1..3", 1},
      {"adjMat neighbour 0.5 in a later cell", [](Args& a) {
         // The entry before it is valid, so the message has to carry the place within the cell,
         // {2}(2).
         a.adjMat = rowCell(cells(rowVector({2}), rowVector({1, 0.5}), rowVector({2})));
       }, "adjMat{2}(2) must be a node number in 1..3", 1},
      {"adjMat cell complex", [](Args& a) {
         // Its real part is 2, the right neighbour for node 1. Reading the real part and ignoring
         // the rest would accept the cell, so the class check must ask about complex values.
         a.adjMat = rowCell(cells(testhost::complexDoubles({1, 1}, {2}), rowVector({1, 3}),
                                  rowVector({2})));
       }, notRealNumbers("adjMat{1}"), 1},
      {"adjMat cell sparse", [](Args& a) {
         // 1x2 is the right shape for node 2. Sparse storage keeps stored entries rather than one
         // value per place, so it cannot be read as a full array of two.
         a.adjMat = rowCell(cells(rowVector({2}), testhost::sparseDoubles(1, 2, {1}), rowVector({2})));
       }, notRealNumbers("adjMat{2}"), 1},
      {"local 2x3 unset cells",
       [](Args& a) { a.local = testhost::cellArray({2, 3}, std::vector<Array>(6)); },
       kLocalMessage, 1},
      {"local cell logical", [](Args& a) {
         // 2x1 is a valid shape, and true and false would convert to 1 and 0; logicals are refused
         // by their class all the same.
         a.local = rowCell(cells(testhost::logicals({2, 1}, {true, false}), columnVector({1, 1}),
                                 columnVector({1, 1})));
       }, notRealNumbers("local{1}"), 1},
      {"local potential NaN in the first cell", [](Args& a) {
         // The first cell instead of the last, with a valid potential before the NaN.
         a.local = rowCell(cells(columnVector({0.5, kNaN}), columnVector({2, 1}), columnVector({1, 1})));
       }, "local{1}(2) must be a potential >= 0, not NaN or negative", 1},
      {"local potential negative in the last cell", [](Args& a) {
         // The valid 0.5 after it shows that one bad entry is enough, wherever the cell stands.
         a.local = rowCell(cells(columnVector({1, 2}), columnVector({2, 1}), columnVector({-0.5, 0.5})));
       }, "local{3}(1) must be a potential >= 0, not NaN or negative", 1},
      {"lambda weight NaN first in its cell", [](Args& a) {
         // First in its cell, where the earlier case has it second, so the place in the message
         // has to follow the entry.
         a.lambda = rowCell(cells(rowVector({1}), rowVector({kNaN, 1}), rowVector({1})));
       }, "lambda{2}(1) must be a weight, not NaN", 1},
      {"lambda cell 0x0 for a middle node without neighbours", [](Args& a) {
         // Nodes 1 and 3 are joined directly and node 2 stands alone with a valid 1x0 list. The
         // cells on either side of the bad one are good.
         a.adjMat = rowCell(cells(rowVector({3}), testhost::doubles({1, 0}, {}), rowVector({1})));
         a.lambda = rowCell(cells(rowVector({1}), testhost::doubles({0, 0}, {}), rowVector({1})));
       }, kLambdaCellMessage, 1},
      {"temp a struct", [](Args& a) { a.temp = testhost::structs({1, 2}); },
       notRealNumbers("temp"), 1},
      {"burn-in NaN after a valid one", [](Args& a) {
         // The first stage is valid, so the message has to name burning_time(2), and the call must
         // fail as a whole instead of running the first stage.
         a.temp = rowVector({2, 1});
         a.burning_time = rowVector({10, kNaN});
       }, "burning_time(2) must be a step count in -2147483648..2147483647, not NaN", 1},
      {"burn-in 3e9", [](Args& a) { a.burning_time = rowVector({3e9}); },
       "burning_time(1) must be a step count in -2147483648..2147483647, not NaN", 1},
      {"default lambda, then a temp error", [](Args& a) {
         // An empty lambda is wrong as a whole and therefore only warns. The call goes on to temp,
         // whose error ends it, so the case expects one warning and then the message.
         a.lambda = rowCell({});
         a.temp = columnVector({2, 1});
       }, kTempMessage, 1, 5, {kLambdaWarning}},
  };
}

// Inputs after the five, in one expression.
template <class... A>
std::function<std::vector<Array>()> after(A... make) {
  // Keeps copies of the makers and runs them at each call, so a case yields new arrays whenever
  // its inputs are built. The arrays come in the order the makers are written: name, value, name,
  // value.
  return [=] { return cells(make()...); };
}
// Captures the string by value, since the lambda outlives the parameter. The array itself is made
// when the lambda is called and not while the table is built.
inline auto text(std::string s) { return [s] { return testhost::chars(s); }; }
inline auto number(double value) { return [value] { return testhost::scalar(value); }; }
// An empty list is allowed and gives the value for "Seed empty".
inline auto row(std::vector<double> values) { return [values] { return rowVector(values); }; }
inline auto column(std::vector<double> values) { return [values] { return columnVector(values); }; }
// Returns its argument as it is, but typed as std::function<Array()>, for the values that have no
// maker of their own, such as logicals, cells or sparse arrays.
inline auto array(std::function<Array()> make) { return make; }

// Starts without the position of the input: the cases put "argument 8 " before it, with the space
// included.
const std::string kOptionNotText =
    "must be an option name, a character vector: 'Seed', 'InitialLabels', 'Display' or 'Threads'";
// Also follows "argument N ", and is used for names and values alike: a string in place of a name
// gives argument 6, one given as Display's value gives argument 7.
const std::string kStringNotRead =
    "is a string or an object: give option names and values as character vectors, in single "
    "quotes ('off', not \"off\")";
// Follows the quoted name in "unknown option 'Sede'", so the colon has to be its first character.
const std::string kOptionList = ": the options are 'Seed', 'InitialLabels', 'Display' and 'Threads'";
const std::string kBadThreads =
    "Threads must be a whole number >= 0 (0: one a core), given as a real numeric scalar";
// 4294967295 is 2^32 - 1, the largest unsigned 32-bit number. The cases test the first value past
// it and -1 at the other end.
const std::string kBadSeed = "Seed must be a whole number in 0..4294967295, given as a real numeric scalar";
const std::string kBadDisplay = "Display must be 'on', 'off' or 'iter'";
// The 3 is the chain's number of nodes, so a longer chain would need this text changed as well.
const std::string kInitialLabelsNotVector =
    "InitialLabels must be a vector of 3 labels, one per node (a row or a column)";

// Calls with options after the five arguments that must fail, and the
// counts that decide whether the inputs after the five are options at all.
inline std::vector<ArgumentCase> optionCases() {
  // Leaves the chain valid, so that an error can come from nothing but the options or the counts.
  const auto none = [](Args&) {};
  // Stands for an input that is neither text nor a number, in the place of a name or of a value.
  // It is a maker, so each use gets an array of its own.
  const auto object = array([] { return testhost::object(); });
  // Inputs are counted from 1: the first name is argument 6, its value 7, the next name 8. Names
  // match in any letter case, and messages show the usual spelling: 'sEED' after 'Seed' is
  // reported as 'Seed' given twice. A repeat is reported even where its value is absent. An
  // unknown name is quoted with its first 40 characters and "..." when longer, and a newline in it
  // shows as "?".
  return {
      // Options are a name and a value at least, the name a character
      // vector (or a string, which is refused by name).
      {"six inputs, the sixth an option name", none, kWrongInputCount, 1, 6, {}, after(text("Seed"))},
      {"seven inputs, the sixth a number", none, kWrongInputCount, 1, 7, {}, after(number(1), text("Seed"))},
      {"seven inputs, the sixth a char matrix", none, kWrongInputCount, 1, 7, {},
       after(array([] { return testhost::withoutData(mxCHAR_CLASS, {2, 2}); }), number(1))},
      {"seven inputs, the sixth a cell", none, kWrongInputCount, 1, 7, {},
       after(array([] { return rowCell(cells(testhost::chars("Seed"))); }), number(1))},
      {"the sixth a string", none, "argument 6 " + kStringNotRead, 1, 7, {}, after(object, number(1))},
      {"a later name not text", none, "argument 8 " + kOptionNotText, 1, 9, {},
       after(text("Seed"), number(1), number(2), number(3))},
      {"a later name a string", none, "argument 8 " + kStringNotRead, 1, 9, {},
       after(text("Seed"), number(1), object, number(3))},
      {"unknown option", none, "unknown option 'Sede'" + kOptionList, 1, 7, {}, after(text("Sede"), number(1))},
      {"an empty name", none, "unknown option ''" + kOptionList, 1, 7, {}, after(text(""), number(1))},
      {"a name that only begins like one", none, "unknown option 'SeedValue'" + kOptionList, 1, 7, {},
       after(text("SeedValue"), number(1))},
      {"a long name, cut short", none,
       "unknown option '" + std::string(40, 'x') + "...'" + kOptionList, 1, 7, {},
       after(text(std::string(500, 'x')), number(1))},
      {"a name with a control character", none, "unknown option 'Se?d'" + kOptionList, 1, 7, {},
       after(text("Se\nd"), number(1))},
      {"a name given twice, in another case", none, "option 'Seed' is given more than once", 1, 9, {},
       after(text("Seed"), number(1), text("sEED"), number(2))},
      {"a name without a value", none, "option 'Display' has no value after it", 1, 8, {},
       after(text("Seed"), number(1), text("display"))},
      {"a repeated name without a value", none, "option 'Seed' is given more than once", 1, 8, {},
       after(text("Seed"), number(1), text("Seed"))},

      // Seed.
      {"Seed negative", none, kBadSeed, 1, 7, {}, after(text("Seed"), number(-1))},
      {"Seed a fraction", none, kBadSeed, 1, 7, {}, after(text("Seed"), number(1.5))},
      {"Seed NaN", none, kBadSeed, 1, 7, {}, after(text("Seed"), number(kNaN))},
      {"Seed Inf", none, kBadSeed, 1, 7, {}, after(text("Seed"), number(kInf))},
      {"Seed 2^32", none, kBadSeed, 1, 7, {}, after(text("Seed"), number(4294967296.0))},
      {"Seed two numbers", none, kBadSeed, 1, 7, {}, after(text("Seed"), row({1, 2}))},
      {"Seed empty", none, kBadSeed, 1, 7, {}, after(text("Seed"), row({}))},
      {"Seed text", none, kBadSeed, 1, 7, {}, after(text("Seed"), text("7"))},
      {"Seed logical", none, kBadSeed, 1, 7, {},
       after(text("Seed"), array([] { return testhost::logicals({1, 1}, {true}); }))},
      {"Seed complex", none, kBadSeed, 1, 7, {},
       after(text("Seed"), array([] { return testhost::complexDoubles({1, 1}, {1}); }))},
      {"Seed sparse", none, kBadSeed, 1, 7, {},
       after(text("Seed"), array([] { return testhost::sparseDoubles(1, 1, {1}); }))},
      {"Seed an int8 below 0", none, kBadSeed, 1, 7, {},
       after(text("Seed"), array([] { return testhost::numeric(mxINT8_CLASS, {1, 1}, {-3}); }))},

      // Display.
      {"Display misspelt", none, kBadDisplay, 1, 7, {}, after(text("Display"), text("of"))},
      {"Display longer", none, kBadDisplay, 1, 7, {}, after(text("Display"), text("offf"))},
      {"Display longer than iter", none, kBadDisplay, 1, 7, {}, after(text("Display"), text("iters"))},
      {"Display iter cut short", none, kBadDisplay, 1, 7, {}, after(text("Display"), text("ite"))},
      {"Display a number", none, kBadDisplay, 1, 7, {}, after(text("Display"), number(0))},
      {"Display a string", none, "argument 7 " + kStringNotRead, 1, 7, {}, after(text("Display"), object)},

      // Threads.
      {"Threads negative", none, kBadThreads, 1, 7, {}, after(text("Threads"), number(-1))},
      {"Threads a fraction", none, kBadThreads, 1, 7, {}, after(text("threads"), number(2.5))},
      {"Threads NaN", none, kBadThreads, 1, 7, {}, after(text("Threads"), number(kNaN))},
      {"Threads Inf", none, kBadThreads, 1, 7, {}, after(text("Threads"), number(kInf))},
      {"Threads two numbers", none, kBadThreads, 1, 7, {}, after(text("Threads"), row({2, 2}))},
      {"Threads text", none, kBadThreads, 1, 7, {}, after(text("Threads"), text("4"))},
      {"Threads given twice", none, "option 'Threads' is given more than once", 1, 9, {},
       after(text("Threads"), number(2), text("THREADS"), number(2))},

      // InitialLabels: class, then shape, then values.
      {"InitialLabels too short", none, kInitialLabelsNotVector, 1, 7, {},
       after(text("InitialLabels"), row({1, 2}))},
      {"InitialLabels too long", none, kInitialLabelsNotVector, 1, 7, {},
       after(text("InitialLabels"), row({1, 2, 1, 1}))},
      {"InitialLabels a matrix", none, kInitialLabelsNotVector, 1, 7, {},
       after(text("InitialLabels"), array([] { return testhost::doubles({3, 3}, std::vector<double>(9, 1)); }))},
      {"InitialLabels three-dimensional", none, kInitialLabelsNotVector, 1, 7, {},
       after(text("InitialLabels"), array([] { return testhost::doubles({1, 1, 3}, {1, 1, 1}); }))},
      {"InitialLabels a cell", none, notRealNumbers("InitialLabels"), 1, 7, {},
       after(text("InitialLabels"), array([] { return rowCell(cells(rowVector({1}), rowVector({1}), rowVector({1}))); }))},
      {"InitialLabels complex", none, notRealNumbers("InitialLabels"), 1, 7, {},
       after(text("InitialLabels"), array([] { return testhost::complexDoubles({1, 3}, {1, 1, 1}); }))},
      {"InitialLabels sparse, before its size", none, notRealNumbers("InitialLabels"), 1, 7, {},
       after(text("InitialLabels"), array([] { return testhost::sparseDoubles(1, 1000000000, {1}); }))},
      {"InitialLabels logical", none, notRealNumbers("InitialLabels"), 1, 7, {},
       after(text("InitialLabels"), array([] { return testhost::logicals({1, 3}, {true, true, true}); }))},
      {"InitialLabels NaN", none, "InitialLabels(2) must be a whole number, not NaN, Inf or a fraction", 1, 7, {},
       after(text("InitialLabels"), row({1, kNaN, 1}))},
      {"InitialLabels Inf", none, "InitialLabels(3) must be a whole number, not NaN, Inf or a fraction", 1, 7, {},
       after(text("InitialLabels"), row({1, 1, kInf}))},
      {"InitialLabels a fraction", none, "InitialLabels(1) must be a whole number, not NaN, Inf or a fraction", 1, 7, {},
       after(text("InitialLabels"), column({1.5, 1, 1}))},
      {"InitialLabels 0", none, "InitialLabels(2) must be a label in 1..2", 1, 7, {},
       after(text("InitialLabels"), row({1, 0, 1}))},
      {"InitialLabels past the node's values", none, "InitialLabels(3) must be a label in 1..2", 1, 7, {},
       after(text("InitialLabels"), row({2, 2, 3}))},

      // The five arguments are read first, then the options in turn.
      {"a bad adjMat before an unknown option", [](Args& a) { a.adjMat = rowVector({1}); },
       kAdjMatMessage, 1, 7, {}, after(text("Sede"), number(1))},
      {"a bad burning_time before a bad seed", [](Args& a) { a.burning_time = rowVector({kNaN}); },
       "burning_time(1) must be a step count in -2147483648..2147483647, not NaN", 1, 7, {},
       after(text("Seed"), number(-1))},
      {"the lambda warning, then a bad option", [](Args& a) { a.lambda = rowVector({1}); },
       kBadDisplay, 1, 7, {kLambdaWarning}, after(text("Display"), text("no"))},
      {"a good option before a bad one", none, "InitialLabels(1) must be a label in 1..2", 1, 9, {},
       after(text("Display"), text("OFF"), text("InitialLabels"), row({5, 1, 1}))},
      {"a bad option before an unknown one", none, kBadSeed, 1, 9, {},
       after(text("Seed"), number(-1), text("Sede"), number(1))},
      {"too many outputs before an option", none, kTooManyOutputs, 4, 7, {}, after(text("Sede"), number(1))},
  };
}

// ---- The compact form: pottsAnneal(W, [], local, ...).

using testhost::SparseEntry;

// W of the chain 1 - 2 - 3, every weight 1, with `changes` (0-based
// entries): a change at a place the chain stores replaces its weight, one
// elsewhere is stored besides.
inline Array chainWeights(std::vector<SparseEntry> changes = {}, mxClassID class_id = mxDOUBLE_CLASS,
                          bool complex = false, mwSize rows = 3, mwSize cols = 3) {
  // Row, column and weight, counted from 0 and listed column by column. Each edge is stored on
  // both sides of the diagonal: (1,0) and (0,1) are the edge between nodes 1 and 2.
  std::vector<SparseEntry> entries = {{1, 0, 1}, {0, 1, 1}, {2, 1, 1}, {1, 2, 1}};
  // A change touches one side only. {1, 0, 2} leaves (0,1) at 1, which is how the asymmetric cases
  // arise; a case that wants both sides changed has to list both.
  for (const SparseEntry& change : changes) {
    bool replaced = false;
    for (SparseEntry& entry : entries) {
      if (entry.row == change.row && entry.col == change.col) {
        // A change to 0 keeps the entry in the list with the value 0 instead of taking it out, as
        // the case of a mirror stored as zero needs.
        entry.value = change.value;
        replaced = true;
      }
    }
    // Goes to the end of the list whatever its column. A later change at the same place finds it
    // there and replaces it, so no place is listed twice.
    if (!replaced) entries.push_back(change);
  }
  // rows and cols set the size alone. The chain's entries reach row 2 and column 2, so a size
  // below 3 x 3 would leave some of them outside.
  return testhost::sparse(class_id, rows, cols, std::move(entries), complex);
}

// The chain's potentials as a 2 x 3 matrix, column i node i's.
inline Array chainPotentials(std::vector<double> values = {1, 2, 2, 1, 1, 1}) {
  // MATLAB stores matrices by column, so the default values read as {1, 2}, {2, 1} and {1, 1}: the
  // same potentials as the cells of chain(). A case that passes its own values must give six.
  return testhost::doubles({2, 3}, values);
}

// The chain's call in the compact form: W, [] and the potential matrix.
inline void compact(Args& a) {
  // Replaces three of the five arguments; temp and burning_time stay as chain() set them, one
  // stage of ten steps.
  a.adjMat = chainWeights();
  // This has to be 0x0: the cases refuse a 1x0 array here, although it is empty too.
  a.lambda = testhost::doubles({0, 0}, {});
  a.local = chainPotentials();
}

const std::string kWeightsNotReal = "W must be a real sparse matrix of doubles or logicals, not complex";
// Starts with a space because it follows the place directly, as in "W(2,1) must be a finite
// weight, not NaN or Inf".
const std::string kWeightsNotFinite = " must be a finite weight, not NaN or Inf";
// Used for any nonzero weight on the diagonal, whether positive, negative or a logical true.
const std::string kWeightOnDiagonal =
    " must be 0: the diagonal of W must be zero (a node cannot be its own neighbour)";
const std::string kPotentialsNotDoubles =
    "local must be a real, full double matrix (num_values x num_nodes) or a 1x(num_nodes) cell array "
    "beside a sparse W";
// Left open at the end for the shape that was given, "2 x 4" or "a 3-dimensional array". The 3 in
// brackets is the number of nodes of the chain's W.
const std::string kPotentialsNotColumns =
    "local must be a num_values x num_nodes matrix beside a sparse W, one column per node of W (3), not ";
const std::string kLambdaNotEmpty = "lambda must be [] beside a sparse W, whose entries are the weights";

// The shape is written rows first with spaces around the x, as in "3 x 4".
inline std::string weightsNotSquare(const std::string& shape) {
  return "W must be a square sparse matrix, num_nodes x num_nodes, not " + shape;
}
// The pair names the entry below the diagonal first, whichever side was changed: "W(3,1) is 0 but
// W(1,3) is 0.5". A side that is not stored reads as 0.
inline std::string weightsNotSymmetric(const std::string& pair) { return "W must be symmetric: " + pair; }
// The place is "row,column" counted from 1, so "2,3" is the second label of node 3. The cell form
// would write the same place as local{3}(2).
inline std::string matrixPotential(const std::string& place) {
  return "local(" + place + ") must be a potential >= 0, not NaN or negative";
}

// Calls in the compact form that must fail, each change on the compact
// chain's call, in the order of the checks: W's shape, class and values,
// then local, then lambda; the cell local's own messages beside a sparse W.
inline std::vector<ArgumentCase> compactCases() {
  // Wraps a change so that it starts from the compact call. The three helpers after it build on
  // it, each replacing one argument.
  const auto with = [](std::function<void(Args&)> change) {
    // Captures by value, because the parameter is gone by the time the case runs.
    return [change](Args& a) {
      // Has to come before the change: compact() assigns adjMat, lambda and local, and would undo
      // a change made earlier.
      compact(a);
      change(a);
    };
  };
  // The changes are kept as a list and W is built when the case runs. The class defaults to
  // double; the logical cases pass theirs.
  const auto weights = [with](std::vector<SparseEntry> changes, mxClassID class_id = mxDOUBLE_CLASS) {
    return with([changes, class_id](Args& a) { a.adjMat = chainWeights(changes, class_id); });
  };
  // Takes a maker rather than an array, so the potentials too are built anew for each call.
  const auto potentials = [with](std::function<Array()> make) {
    return with([make](Args& a) { a.local = make(); });
  };
  const auto lambda = [with](std::function<Array()> make) {
    return with([make](Args& a) { a.lambda = make(); });
  };
  // The pair differs in the last bit of a double. A comparison with a tolerance would call the
  // weights equal, and printing six digits would show 0.1 for both; the expected text
  // "0.10000000000000002" needs exact comparison and 17 digits.
  const double tiny = 0.1;
  const double next = std::nextafter(0.1, 1.0);
  // Weights are checked in three passes: finite values, diagonal, symmetry. A NaN in the last
  // column thus wins over a diagonal entry in the first. Within the symmetry pass a pair takes its
  // turn by its lower entry: with W(3,2) = 4 and W(1,3) = 5, the pair of W(3,1) and W(1,3) is
  // reported, since W(3,1) lies in column 1 and W(3,2) in column 2.
  return {
      // W: its shape and class.
      {"W 3 x 4", with([](Args& a) { a.adjMat = chainWeights({}, mxDOUBLE_CLASS, false, 3, 4); }),
       weightsNotSquare("3 x 4"), 1},
      {"W 1 x 0", with([](Args& a) { a.adjMat = testhost::sparse(mxDOUBLE_CLASS, 1, 0, {}); }),
       weightsNotSquare("1 x 0"), 1},
      {"W a sparse row", with([](Args& a) { a.adjMat = testhost::sparse(mxDOUBLE_CLASS, 1, 3, {{0, 1, 1}}); }),
       weightsNotSquare("1 x 3"), 1},
      {"W complex", with([](Args& a) { a.adjMat = chainWeights({}, mxDOUBLE_CLASS, true); }), kWeightsNotReal, 1},
      {"W not square before complex",
       with([](Args& a) { a.adjMat = chainWeights({}, mxDOUBLE_CLASS, true, 3, 4); }), weightsNotSquare("3 x 4"), 1},

      // W's values: a weight that is not finite, then the diagonal, then
      // symmetry, each the first in column order.
      {"W NaN", weights({{1, 0, kNaN}}), "W(2,1)" + kWeightsNotFinite, 1},
      {"W +Inf", weights({{0, 1, kInf}}), "W(1,2)" + kWeightsNotFinite, 1},
      {"W -Inf on both sides", weights({{2, 1, -kInf}, {1, 2, -kInf}}), "W(3,2)" + kWeightsNotFinite, 1},
      {"W NaN on the diagonal", weights({{2, 2, kNaN}}), "W(3,3)" + kWeightsNotFinite, 1},
      {"a later NaN before an earlier diagonal entry", weights({{0, 0, 1}, {1, 2, kNaN}}),
       "W(2,3)" + kWeightsNotFinite, 1},
      {"a later NaN before an earlier asymmetric pair", weights({{1, 0, 2}, {2, 1, kNaN}}),
       "W(3,2)" + kWeightsNotFinite, 1},
      {"W diagonal", weights({{1, 1, 0.5}}), "W(2,2)" + kWeightOnDiagonal, 1},
      {"W negative diagonal", weights({{0, 0, -1}}), "W(1,1)" + kWeightOnDiagonal, 1},
      {"the first diagonal entry", weights({{2, 2, 1}, {1, 1, 1}}), "W(2,2)" + kWeightOnDiagonal, 1},
      {"a diagonal entry before an earlier asymmetric pair", weights({{1, 0, 2}, {2, 2, 1}}),
       "W(3,3)" + kWeightOnDiagonal, 1},
      {"W logical diagonal", weights({{0, 0, 1}}, mxLOGICAL_CLASS), "W(1,1)" + kWeightOnDiagonal, 1},
      {"W two weights of an edge", weights({{1, 0, 2}}), weightsNotSymmetric("W(2,1) is 2 but W(1,2) is 1"), 1},
      {"W an entry above without its mirror", weights({{0, 2, 0.5}}),
       weightsNotSymmetric("W(3,1) is 0 but W(1,3) is 0.5"), 1},
      {"W an entry below without its mirror", weights({{2, 0, -3}}),
       weightsNotSymmetric("W(3,1) is -3 but W(1,3) is 0"), 1},
      {"W a mirror stored as zero", weights({{0, 1, 0}}), weightsNotSymmetric("W(2,1) is 1 but W(1,2) is 0"), 1},
      {"W weights a last bit apart", weights({{1, 0, tiny}, {0, 1, next}}),
       weightsNotSymmetric("W(2,1) is 0.1 but W(1,2) is 0.10000000000000002"), 1},
      {"W logical, one-sided", weights({{0, 2, 1}}, mxLOGICAL_CLASS),
       weightsNotSymmetric("W(3,1) is 0 but W(1,3) is 1"), 1},
      {"the first differing pair in column order", weights({{2, 1, 4}, {0, 2, 5}}),
       weightsNotSymmetric("W(3,1) is 0 but W(1,3) is 5"), 1},
      {"one pair differs, an earlier one is one-sided", weights({{2, 1, 4}, {2, 0, 1}}),
       weightsNotSymmetric("W(3,1) is 1 but W(1,3) is 0"), 1},

      // local as a matrix: its shape, class, rows, values.
      {"local 2 x 4", potentials([] { return testhost::doubles({2, 4}, std::vector<double>(8, 1)); }),
       kPotentialsNotColumns + "2 x 4", 1},
      {"local 3 x 2", potentials([] { return testhost::doubles({3, 2}, std::vector<double>(6, 1)); }),
       kPotentialsNotColumns + "3 x 2", 1},
      {"local three-dimensional",
       potentials([] { return testhost::doubles({2, 3, 2}, std::vector<double>(12, 1)); }),
       kPotentialsNotColumns + "a 3-dimensional array", 1},
      {"local a row of cells too short",
       potentials([] { return rowCell(cells(columnVector({1, 1}), columnVector({1, 1}))); }), kLocalMessage, 1},
      {"local single", potentials([] { return testhost::numeric(mxSINGLE_CLASS, {2, 3}, std::vector<double>(6, 1)); }),
       kPotentialsNotDoubles, 1},
      {"local int32", potentials([] { return testhost::numeric(mxINT32_CLASS, {2, 3}, std::vector<double>(6, 1)); }),
       kPotentialsNotDoubles, 1},
      {"local logical", potentials([] { return testhost::logicals({2, 3}, std::vector<bool>(6, true)); }),
       kPotentialsNotDoubles, 1},
      {"local complex", potentials([] { return testhost::complexDoubles({2, 3}, std::vector<double>(6, 1)); }),
       kPotentialsNotDoubles, 1},
      {"local sparse", potentials([] {
         // 2 x 3 is the right size for W, so the shape check passes and it is the sparse storage
         // that is refused.
         return testhost::sparse(mxDOUBLE_CLASS, 2, 3, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 2, 1}});
       }), kPotentialsNotDoubles, 1},
      {"local a struct", potentials([] { return testhost::structs({2, 3}); }), kPotentialsNotDoubles, 1},
      {"local 0 x 3", potentials([] { return testhost::doubles({0, 3}, {}); }),
       "local must hold at least one potential per node: it is 0 x 3", 1},
      {"local NaN", potentials([] { return chainPotentials({1, 2, 2, 1, 1, kNaN}); }), matrixPotential("2,3"), 1},
      {"local negative", potentials([] { return chainPotentials({1, 2, -0.5, 1, 1, 1}); }), matrixPotential("1,2"), 1},
      {"local -Inf", potentials([] { return chainPotentials({-kInf, 2, 2, 1, 1, 1}); }), matrixPotential("1,1"), 1},
      {"the first bad potential in column order", potentials([] { return chainPotentials({1, 2, 2, -1, -1, 1}); }),
       matrixPotential("2,2"), 1},

      // lambda.
      {"lambda a cell of weights",
       lambda([] { return rowCell(cells(rowVector({1}), rowVector({1, 1}), rowVector({1}))); }), kLambdaNotEmpty, 1},
      {"lambda 1 x 0", lambda([] { return testhost::doubles({1, 0}, {}); }), kLambdaNotEmpty, 1},
      {"lambda a number", lambda([] { return testhost::scalar(1); }), kLambdaNotEmpty, 1},

      // The order of the arguments: W, local, lambda, then temp and the rest.
      {"bad W values before a bad local", with([](Args& a) {
         // The diagonal entry is a fault in W's values, and local has four columns for three
         // nodes. W is checked to its end before local is looked at.
         a.adjMat = chainWeights({{1, 1, 1}});
         a.local = testhost::doubles({2, 4}, std::vector<double>(8, 1));
       }), "W(2,2)" + kWeightOnDiagonal, 1},
      {"local's shape before its class", with([](Args& a) {
         // Class and shape are both wrong here: single instead of double, and a column too many.
         a.local = testhost::numeric(mxSINGLE_CLASS, {2, 4}, std::vector<double>(8, 1));
       }), kPotentialsNotColumns + "2 x 4", 1},
      {"bad local values before lambda", with([](Args& a) {
         // The NaN is second in column order, which is row 2 of column 1, hence "2,1". The scalar
         // lambda would fail too, but later.
         a.local = chainPotentials({1, kNaN, 2, 1, 1, 1});
         a.lambda = testhost::scalar(1);
       }), matrixPotential("2,1"), 1},
      {"lambda before temp", with([](Args& a) {
         // A scalar is not [], so lambda fails before the column temp is reached.
         a.lambda = testhost::scalar(1);
         a.temp = columnVector({1, 2});
       }), kLambdaNotEmpty, 1},
      {"bad temp after the compact form", with([](Args& a) { a.temp = columnVector({1, 2}); }), kTempMessage, 1},
      {"the compact form, then the options", with([](Args&) {}), kBadSeed, 1, 7, {}, after(text("Seed"), number(-1))},
      {"InitialLabels past the matrix's rows", with([](Args&) {}), "InitialLabels(2) must be a label in 1..2", 1, 7,
       {}, after(text("InitialLabels"), row({1, 3, 1}))},

      // A cell local beside a sparse W: the cell form's checks of it, then lambda.
      {"cell local: a cell a row", with([](Args& a) {
         // A cell array for local is allowed beside a sparse W, and its messages are those of the
         // cell form, without a place in a matrix.
         a.local = rowCell(cells(columnVector({1, 1}), rowVector({1, 2}), columnVector({1, 1})));
       }), kLocalCellMessage, 1},
      {"cell local: a negative potential", with([](Args& a) {
         // The place is given as cell and entry, local{2}(1), where the matrix form would say
         // local(1,2).
         a.local = rowCell(cells(columnVector({1, 1}), columnVector({-1, 2}), columnVector({1, 1})));
       }), "local{2}(1) must be a potential >= 0, not NaN or negative", 1},
      {"cell local before lambda", with([](Args& a) {
         // The middle cell is 0x1, a permitted column shape without potentials; lambda is wrong as
         // well and must not be reported first.
         a.local = rowCell(cells(columnVector({1, 1}), testhost::doubles({0, 1}, {}), columnVector({1, 1})));
         a.lambda = testhost::scalar(1);
       }), "local{2} must hold at least one potential", 1},
      {"cell local, then lambda", with([](Args& a) {
         // Three good cells of two potentials each, so local passes and the scalar lambda is what
         // ends the call.
         a.local = rowCell(cells(columnVector({1, 1}), columnVector({1, 2}), columnVector({1, 1})));
         a.lambda = testhost::scalar(1);
       }), kLambdaNotEmpty, 1},

      // A full matrix is no W: the cell form's message, as ever; so is a
      // matrix local beside a cell adjMat.
      {"a full W", [](Args& a) {
         // Also leaves lambda as [] and local as a matrix, which the cell form refuses or warns
         // about, but adjMat is read before both.
         compact(a);
         // The same weights as the sparse W, written out column by column. Since storage alone
         // picks the form, this is taken for an adjMat that is not a cell array.
         a.adjMat = testhost::doubles({3, 3}, {0, 1, 0, 1, 0, 1, 0, 1, 0});
       }, kAdjMatMessage, 1},
      {"a matrix local beside a cell adjMat", [](Args& a) { a.local = chainPotentials(); }, kLocalMessage, 1},
  };
}

#if !defined(MX_COMPAT_32)
// Dimensions beyond 32 bits (arrays without data: no test could fill them),
// which only a host with 64-bit sizes can hand over.
inline std::vector<ArgumentCase> largeDimensionCases() {
  // 2147483648 is 2^31, the first size that a signed 32-bit integer cannot hold. It also needs
  // mwSize to be wider than a signed 32-bit integer, and the arrays carry sizes but no data, so
  // the error has to come before an element is read.
  return {
      {"adjMat with more than 2^31 - 1 cells",
       [](Args& a) { a.adjMat = testhost::withoutData(mxCELL_CLASS, {1, 2147483648ull}); },
       "adjMat is too large: a dimension exceeds 2147483647", 1},
      {"adjMat cell with more than 2^31 - 1 neighbours", [](Args& a) {
         // The outer array has its usual three cells; the size of the middle one is at fault, so
         // the message names adjMat{2}.
         a.adjMat = rowCell(cells(rowVector({2}),
                                  testhost::withoutData(mxDOUBLE_CLASS, {1, 2147483648ull}),
                                  rowVector({2})));
       }, "adjMat{2} is too large: a dimension exceeds 2147483647", 1},
      {"local cell with more than 2^31 - 1 values", [](Args& a) {
         // One column, so it counts as a column vector, and it is the number of rows that is too
         // large.
         a.local = rowCell(cells(columnVector({1, 2}),
                                 testhost::withoutData(mxDOUBLE_CLASS, {2147483648ull, 1}),
                                 columnVector({1, 1})));
       }, "local{2} is too large: a dimension exceeds 2147483647", 1},
      {"temp with more than 2^31 - 1 stages",
       [](Args& a) { a.temp = testhost::withoutData(mxDOUBLE_CLASS, {1, 2147483648ull}); },
       "temp is too large: a dimension exceeds 2147483647", 1},
      {"W of more than 2^31 - 1 nodes", [](Args& a) {
         // The compact form's local has three columns and would not fit this W either, but W's own
         // size is checked first.
         compact(a);
         // Square and without entries, so neither the shape nor a weight can be the reason for the
         // error.
         a.adjMat = testhost::sparseDoubles(2147483648ull, 2147483648ull, {});
       }, "W is too large: a dimension exceeds 2147483647", 1},
      {"local of more than 2^31 - 1 rows", [](Args& a) {
         compact(a);
         // Three columns match the chain's W, which leaves the number of rows as the one fault.
         a.local = testhost::withoutData(mxDOUBLE_CLASS, {2147483648ull, 3});
       }, "local is too large: a dimension exceeds 2147483647", 1},
  };
}
#endif

}  // namespace gateway_cases
