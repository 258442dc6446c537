#include "hosts/mex/mex_host_services.h"

#include "mex.h"

// Octave's mex.h defines HAVE_OCTAVE; MATLAB's and the project's own
// (hosts/mex/include) do not. MATLAB's interrupt flag is libut's.
#if defined(HAVE_OCTAVE)
#include "hosts/octave/octave_interrupt.h"
#else
#include "gateway/gateway.h"
#include "hosts/mex/libut.h"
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

bool MexHostServices::interruptRequested() { return octave_host::userInterrupted(); }

void endInterruptedCall() { octave_host::endInterruptedCall(); }

#else

bool MexHostServices::interruptRequested() { return utIsInterruptPending(); }

void endInterruptedCall() {
  mexErrMsgIdAndTxt(gateway::kInterruptedIdentifier, "%s", gateway::kInterrupted);
}

#endif

}  // namespace potts
