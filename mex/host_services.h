// How the core reaches its host. The model, the sampler and the annealing run
// never talk to MATLAB or Octave directly: they warn and print through the
// HostServices installed for the current call. The MEX module installs one
// that forwards to mexWarnMsgTxt and mexPrintf; tests and benchmarks install
// a recording or a silent one; with none installed, text goes to the standard
// streams.
//
// Errors are not a host service of the core: the core reports none. Only the
// gateway raises argument errors, through the host's own error service.
#pragma once

#include <string>
#include <vector>

namespace potts {

class HostServices {
 public:
  virtual ~HostServices() = default;
  // A recoverable condition; the caller goes on.
  virtual void warning(const char* message) = 0;
  // Text the user is meant to see, already formatted.
  virtual void print(const char* text) = 0;
};

// The services in force now (never null).
HostServices& hostServices();

// printf-style formatting, then hostServices().print(). Formats with the C
// library's vsnprintf, so "%.4f" of the largest double prints all its digits.
void hostPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Installs `services` for its lifetime and restores the previous ones after.
class ScopedHostServices {
 public:
  explicit ScopedHostServices(HostServices& services);
  ~ScopedHostServices();
  ScopedHostServices(const ScopedHostServices&) = delete;
  ScopedHostServices& operator=(const ScopedHostServices&) = delete;

 private:
  HostServices* previous_;
};

// Warnings to stderr, printed text to stdout: command-line use.
class StreamHostServices : public HostServices {
 public:
  void warning(const char* message) override;
  void print(const char* text) override;
};

// Keeps everything it is given, in order: tests.
class RecordingHostServices : public HostServices {
 public:
  enum class Kind { Warning, Print };
  struct Event {
    Kind kind;
    std::string text;
  };

  void warning(const char* message) override;
  void print(const char* text) override;

  std::vector<std::string> warnings() const;
  // All printed text, concatenated.
  std::string printed() const;
  void clear() { events.clear(); }

  std::vector<Event> events;
};

// Drops everything: benchmarks.
class SilentHostServices : public HostServices {
 public:
  void warning(const char*) override {}
  void print(const char*) override {}
};

}  // namespace potts
