/*
 * Formats failure texts into fixed buffers: an argument error carries its text in the thrown
 * object, and runGateway copies it into one static buffer that outlives the call.
 */
#include "gateway/gateway.h"

#include <cstdarg>
#include <cstdio>

namespace potts {
namespace gateway {

namespace {
char kept_message[kMessageCapacity];
}  // namespace

void failf(const char* format, ...) {
  ArgumentError error;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(error.text, sizeof error.text, format, args);
  va_end(args);
  throw error;
}

// Passing the message as data keeps a percent sign in it literal.
void fail(const char* message) { failf("%s", message); }

void failAt(const char* format, Source source) {
  char name[64];
  // Cells are 0-based here, so {"local", 2} reads "local{3}".
  if (source.cell == kWholeArgument)
    std::snprintf(name, sizeof name, "%s", source.argument);
  else
    std::snprintf(name, sizeof name, "%s{%d}", source.argument, source.cell + 1);
  failf(format, name);
}

const char* message() { return kept_message; }

// Longer text is cut to 511 characters.
void keepMessage(const char* text) { std::snprintf(kept_message, sizeof kept_message, "%s", text); }

void keepInternalFailure(const char* what) {
  std::snprintf(kept_message, sizeof kept_message, kInternalFailure, what);
}

}  // namespace gateway
}  // namespace potts
