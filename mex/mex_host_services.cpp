#include "mex/mex_host_services.h"

#include "mex.h"

// Octave's mex.h defines HAVE_OCTAVE; MATLAB's and the project's own
// (mex/include) do not. MATLAB's interrupt flag is libut's.
#if defined(HAVE_OCTAVE)
#include <octave/quit.h>
#else
#include "mex/gateway_intake.h"
#include "mex/libut.h"
#endif

namespace potts {

void MexHostServices::warning(const char* message) {
  callHost([message] { mexWarnMsgTxt(message); });
}

// The text is already formatted; "%s" keeps a '%' in it from being read as a field.
void MexHostServices::print(const char* text) {
  callHost([text] { mexPrintf("%s", text); });
}

#if defined(HAVE_OCTAVE)

// Set by Octave's SIGINT handler; octave_quit() clears it when it acts on it.
bool MexHostServices::interruptRequested() { return octave_signal_caught != 0; }

void endInterruptedCall() {
  // octave_quit() throws Octave's interrupt exception for the signal still
  // pending; should the signal have been handled meanwhile, the call ends
  // in the same way all the same.
  octave_quit();
  throw octave::interrupt_exception();
}

#else

bool MexHostServices::interruptRequested() { return utIsInterruptPending(); }

void endInterruptedCall() {
  mexErrMsgIdAndTxt(gateway::kInterruptedIdentifier, "%s", gateway::kInterrupted);
}

#endif

}  // namespace potts
