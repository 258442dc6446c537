// The name-value options that may follow the five arguments of pottsAnneal:
//
//   pottsAnneal(adjMat, lambda, local, temp, burning_time, 'Seed', 7, 'Display', 'off')
//
//   'Seed', s            an integer 0 .. 2^32 - 1: the call draws from a generator of
//                        its own started at s, and the module's is left as it is
//   'InitialLabels', x   num_nodes labels, each 1 .. num_values(i): the chain's start
//   'Display', 'on'|'off'|'iter'  whether the run prints its lines (default 'on'), and
//                        with 'iter' a line as each stage ends besides
//   'Threads', n         an integer >= 0: the steps may run on up to n threads (0: as
//                        many as the process may use cores), with the moves of one;
//                        without it, as many as the host computes on (within the cores)
//
// Names are matched whole and regardless of case, each at most once. They
// are read after the five arguments, one pair after another in the order
// given; an option's class and size are checked before any of its values is
// copied. With six inputs, or more whose sixth is neither a character vector
// nor an object that might be one (a MATLAB string), the call has the wrong
// number of inputs, as it always had.
//
// The adapter of gateway/gateway.h answers, besides what the five arguments
// need:
//
//   bool isText(Array) const;     // a char array
//   bool isObject(Array) const;   // a class object, such as a MATLAB string
//   std::string text(Array, std::size_t count) const;   // its first `count` characters
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "gateway/intake.h"
#include "model/MRF.h"
#include "model/types.h"
#include "run/anneal.h"

namespace potts {
namespace gateway {

// The first input after the five arguments.
constexpr int kFirstOptionInput = 5;

// Messages of the options. %d is an input's 1-based position in the call.
inline constexpr char kOptionNameNotText[] =
    "argument %d must be an option name, a character vector: 'Seed', 'InitialLabels', "
    "'Display' or 'Threads'";
inline constexpr char kTextNotCharacters[] =
    "argument %d is a string or an object: give option names and values as character vectors, "
    "in single quotes ('off', not \"off\")";
inline constexpr char kUnknownOption[] =
    "unknown option '%s': the options are 'Seed', 'InitialLabels', 'Display' and 'Threads'";
inline constexpr char kRepeatedOption[] = "option '%s' is given more than once";
inline constexpr char kOptionWithoutValue[] = "option '%s' has no value after it";
inline constexpr char kBadSeed[] =
    "Seed must be a whole number in 0..4294967295, given as a real numeric scalar";
inline constexpr char kBadDisplay[] = "Display must be 'on', 'off' or 'iter'";
inline constexpr char kBadThreads[] =
    "Threads must be a whole number >= 0 (0: one a core), given as a real numeric scalar";
inline constexpr char kInitialLabelsNotVector[] =
    "InitialLabels must be a vector of %d labels, one per node (a row or a column)";
inline constexpr char kInitialLabelNotWhole[] =
    "InitialLabels(%d) must be a whole number, not NaN, Inf or a fraction";
inline constexpr char kInitialLabelOutOfRange[] = "InitialLabels(%d) must be a label in 1..%d";

// What the options ask of the call; the defaults are a call without them.
struct CallOptions {
  bool seeded = false;
  std::uint32_t seed = 0;
  Display display = Display::kOn;
  bool has_start = false;
  Labelling start;  // 0-based, when has_start
  // 0 for as many as the process may use cores; without the option, the
  // host's count.
  std::int64_t threads = kThreadsOfHost;
};

enum class Option { kSeed, kInitialLabels, kDisplay, kThreads };
struct OptionName {
  Option option;
  const char* name;
};
inline constexpr OptionName kOptionNames[] = {
    {Option::kSeed, "Seed"},
    {Option::kInitialLabels, "InitialLabels"},
    {Option::kDisplay, "Display"},
    {Option::kThreads, "Threads"}};

// Longer names than this are no option's, and are shown cut short.
constexpr std::size_t kLongestShownName = 40;

inline bool sameIgnoringCase(const std::string& given, const char* name) {
  std::size_t n = 0;
  for (; n < given.size() && name[n] != '\0'; ++n) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(given[n]) != lower(name[n])) return false;
  }
  return n == given.size() && name[n] == '\0';
}

// A char array of at most one row: 'Seed', or ''.
template <class Host>
bool isCharacterVector(const Host& host, typename Host::Array array) {
  if (!host.isText(array)) return false;
  const Shape shape = host.shape(array);
  return shape.ndims == 2 && (shape.rows == 1 || shape.rows == 0 || shape.cols == 0);
}

// The characters of a character vector, at most `count` of them.
template <class Host>
std::string textOf(const Host& host, typename Host::Array array, std::size_t count) {
  const Shape shape = host.shape(array);
  const std::size_t length = shape.rows == 0 ? 0 : static_cast<std::size_t>(shape.cols);
  return host.text(array, length < count ? length : count);
}

// Whether the inputs after the five are options: at least a name and a
// value, the name a character vector or what may be meant as one.
template <class Host>
bool optionsFollow(const Host& host) {
  if (host.inputCount() <= kFirstOptionInput + 1) return false;
  const auto sixth = host.input(kFirstOptionInput);
  return isCharacterVector(host, sixth) || host.isObject(sixth);
}

template <class Host>
Option readOptionName(const Host& host, int slot) {
  const auto array = host.input(slot);
  if (host.isObject(array)) failf(kTextNotCharacters, slot + 1);
  if (!isCharacterVector(host, array)) failf(kOptionNameNotText, slot + 1);
  std::string name = textOf(host, array, kLongestShownName + 1);
  for (const OptionName& known : kOptionNames)
    if (sameIgnoringCase(name, known.name)) return known.option;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (name.size() > kLongestShownName) name.replace(kLongestShownName, std::string::npos, "...");
  failf(kUnknownOption, name.c_str());
}

// A real numeric scalar that is a whole number in 0 .. largest; `message`
// for anything else.
template <class Host>
double readWholeScalar(const Host& host, typename Host::Array array, const char* name, double largest,
                       const char* message) {
  const Shape shape = host.shape(array);
  if (!(shape.ndims == 2 && shape.rows == 1 && shape.cols == 1) ||
      host.numbers(array).type == NumberType::kNone)
    fail(message);
  double value = 0.0;
  readNumbers(host, array, 1, {name, kWholeArgument}, [&](std::int32_t, double v) { value = v; });
  if (!(value >= 0.0 && value <= largest && value == std::trunc(value))) fail(message);
  return value;
}

template <class Host>
std::uint32_t readSeed(const Host& host, typename Host::Array seed) {
  return static_cast<std::uint32_t>(readWholeScalar(host, seed, "Seed", 4294967295.0, kBadSeed));
}

// Any whole count is taken, however large; the run uses no more threads
// than it can use (at most kMostThreads), so a count past 2^53 stands for
// 2^53, where doubles still tell whole numbers apart.
template <class Host>
std::int64_t readThreads(const Host& host, typename Host::Array threads) {
  const double count = readWholeScalar(host, threads, "Threads", std::numeric_limits<double>::max(), kBadThreads);
  return static_cast<std::int64_t>(std::min(count, 9007199254740992.0));
}

template <class Host>
Display readDisplay(const Host& host, typename Host::Array display, int slot) {
  if (host.isObject(display)) failf(kTextNotCharacters, slot + 1);
  if (!isCharacterVector(host, display)) fail(kBadDisplay);
  // One character more than the longest value, so that a longer text
  // matches none.
  const std::string text = textOf(host, display, 5);
  if (sameIgnoringCase(text, "on")) return Display::kOn;
  if (sameIgnoringCase(text, "off")) return Display::kOff;
  if (sameIgnoringCase(text, "iter")) return Display::kIter;
  fail(kBadDisplay);
}

// num_nodes labels, 1-based as the caller gives them, 0-based as returned.
template <class Host>
Labelling readInitialLabels(const Host& host, typename Host::Array labels, const MRF& model) {
  const std::int32_t num_nodes = model.num_nodes;
  const std::size_t count = static_cast<std::size_t>(num_nodes);
  checkClass(host, labels, count, {"InitialLabels", kWholeArgument});
  const Shape shape = host.shape(labels);
  const bool empty = shape.rows == 0 || shape.cols == 0;
  const bool vector = shape.ndims == 2 && (shape.rows == 1 || shape.cols == 1 || empty);
  const unsigned long long length = empty ? 0 : shape.rows == 1 ? shape.cols : shape.rows;
  if (!vector || length != count) failf(kInitialLabelsNotVector, num_nodes);
  Labelling start(count);
  readNumbers(host, labels, count, {"InitialLabels", kWholeArgument}, [&](std::int32_t i, double value) {
    if (!(std::isfinite(value) && value == std::trunc(value))) failf(kInitialLabelNotWhole, i + 1);
    const std::int32_t values = model.num_values[static_cast<std::size_t>(i)];
    if (!(value >= 1.0 && value <= values)) failf(kInitialLabelOutOfRange, i + 1, values);
    start[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(value) - 1;
  });
  return start;
}

// The options, read once the five arguments have been (the start needs the
// model's label counts).
template <class Host>
CallOptions readOptions(const Host& host, const MRF& model) {
  CallOptions options;
  if (!optionsFollow(host)) return options;
  bool given[sizeof kOptionNames / sizeof kOptionNames[0]] = {};
  for (int slot = kFirstOptionInput; slot < host.inputCount(); slot += 2) {
    const Option option = readOptionName(host, slot);
    const char* name = kOptionNames[static_cast<int>(option)].name;
    bool& seen = given[static_cast<int>(option)];
    if (seen) failf(kRepeatedOption, name);
    seen = true;
    if (slot + 1 >= host.inputCount()) failf(kOptionWithoutValue, name);
    const auto value = host.input(slot + 1);
    switch (option) {
      case Option::kSeed:
        options.seed = readSeed(host, value);
        options.seeded = true;
        break;
      case Option::kInitialLabels:
        options.start = readInitialLabels(host, value, model);
        options.has_start = true;
        break;
      case Option::kDisplay: options.display = readDisplay(host, value, slot + 1); break;
      case Option::kThreads: options.threads = readThreads(host, value); break;
    }
  }
  return options;
}

}  // namespace gateway
}  // namespace potts
