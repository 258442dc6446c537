// How the core reaches its host. The model, the sampler and the annealing run
// never talk to MATLAB or Octave directly: they warn, print and ask whether
// the user has interrupted through the HostServices installed for the current
// call. The module installs one that forwards to its host (mexWarnMsgTxt,
// mexPrintf, ...); tests and benchmarks install a recording or a silent one
// (tests/support); with none installed, text goes to the standard streams.
//
// Errors are not a host service of the core: the core reports none. Only the
// gateway raises argument errors, through the host's own error service.
#pragma once

namespace potts {

class HostServices {
 public:
  virtual ~HostServices() = default;
  // A recoverable condition; the caller goes on.
  virtual void warning(const char* message) = 0;
  // Text the user is meant to see, already formatted.
  virtual void print(const char* text) = 0;
  // Whether the user has asked the host to stop the call (Ctrl-C). Asked
  // between blocks of work; it must not draw or change anything.
  virtual bool interruptRequested() { return false; }
};

// Thrown by the annealing run when interruptRequested() said yes, so that
// everything the call built is released on the way out to the gateway. Not
// a std::exception: nothing on the way may take it for a failure.
struct RunInterrupted {};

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

}  // namespace potts
