/*
 * Bounds a host's thread answer, formats text in two passes before printing it, and writes
 * command-line output through stdio.
 */
#include "common/host_services.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace potts {

int threadCountOf(double answer) {
  // Negated so that NaN, which fails the comparison, also gives 0.
  if (!(answer >= 1.0)) return 0;
  return answer >= 1024.0 ? 1024 : static_cast<int>(answer);
}

void printTo(HostServices& services, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  // Measuring uses up the list it reads, so the writing pass needs its own.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length >= 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    va_end(args);
    services.print(text.c_str());
    return;
  }
  va_end(args);
}

void StreamHostServices::warning(const char* message) {
  std::fprintf(stderr, "warning: %s", message);
  std::fflush(stderr);
}

void StreamHostServices::print(const char* text) {
  // Not used as a format, so a % in the text prints as it stands.
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace potts
