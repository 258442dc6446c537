// How the core reaches its host. The model, the sampler and the annealing run
// never talk to MATLAB or Octave directly: they warn, print and ask whether
// the user has interrupted through the HostServices handed to them, as the
// random source is; the run asks them, too, how many threads the host would
// compute on. The module's entry point makes one that forwards to its
// host (mexWarnMsgTxt, mexPrintf, ...) for each call; tests and benchmarks
// hand in a recording or a silent one (tests/support), and command-line use
// StreamHostServices.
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
  // How many threads the host would have its own computations run on
  // (MATLAB's maxNumCompThreads, Octave's nproc ("overridable")); 0 when it
  // cannot say. Asked at most once a call, on the calling thread, before
  // any thread starts. It never ends the call: a host that fails to answer
  // says 0.
  virtual int computationalThreads() { return 0; }
  // Asks the host to show the text printed so far at once, not only when
  // the call returns.
  virtual void flush() {}
};

// Thrown by the annealing run when interruptRequested() said yes, so that
// everything the call built is released on the way out to the gateway. Not
// a std::exception: nothing on the way may take it for a failure.
struct RunInterrupted {};

// A host's answer to computationalThreads() as a count: a whole number of
// 1 or more (fractions cut off, at most 1024); 0 for anything else.
int threadCountOf(double answer);

// printf-style formatting, then services.print(). Formats with the C
// library's vsnprintf, so "%.4f" of the largest double prints all its digits.
void printTo(HostServices& services, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Warnings to stderr, printed text to stdout: command-line use.
class StreamHostServices : public HostServices {
 public:
  void warning(const char* message) override;
  void print(const char* text) override;
};

}  // namespace potts
