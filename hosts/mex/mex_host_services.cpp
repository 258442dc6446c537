#include "hosts/mex/mex_host_services.h"

#include "mex.h"

// Octave's mex.h defines HAVE_OCTAVE; MATLAB's and the project's own
// (hosts/mex/include) do not. MATLAB's interrupt flag is libut's.
#if defined(HAVE_OCTAVE)
#include <octave/pager.h>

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

namespace {

// The count in the host's answer: a real double scalar. The answer and a
// failure's exception object are released at once.
int threadCountIn(mxArray* answer, mxArray* failure) {
  if (failure != nullptr) mxDestroyArray(failure);
  if (answer == nullptr) return 0;
  const bool scalar = mxGetClassID(answer) == mxDOUBLE_CLASS && !mxIsComplex(answer) && !mxIsSparse(answer) &&
                      mxGetNumberOfDimensions(answer) == 2 && mxGetDimensions(answer)[0] == 1 &&
                      mxGetDimensions(answer)[1] == 1;
  const int count = failure == nullptr && scalar ? threadCountOf(*mxGetPr(answer)) : 0;
  mxDestroyArray(answer);
  return count;
}

}  // namespace

// The host traps its own errors in the question; an interrupt that arrives
// meanwhile ends the call as an interrupt does anywhere else.
int MexHostServices::computationalThreads() {
  return callHost([] {
    mxArray* answer = nullptr;
#if defined(HAVE_OCTAVE)
    mxArray* which = mxCreateString("overridable");
    mxArray* failure = mexCallMATLABWithTrap(1, &answer, 1, &which, "nproc");
    mxDestroyArray(which);
#else
    mxArray* failure = mexCallMATLABWithTrap(1, &answer, 0, nullptr, "maxNumCompThreads");
#endif
    return threadCountIn(answer, failure);
  });
}

#if defined(HAVE_OCTAVE)

bool MexHostServices::interruptRequested() { return octave_host::userInterrupted(); }

void MexHostServices::flush() {
  callHost([] { octave::flush_stdout(); });
}

void endInterruptedCall() { octave_host::endInterruptedCall(); }

#else

bool MexHostServices::interruptRequested() { return utIsInterruptPending(); }

// drawnow shows what the command window holds; an error in it is no
// concern of the call's.
void MexHostServices::flush() {
  callHost([] { mexEvalString("drawnow;"); });
}

void endInterruptedCall() {
  mexErrMsgIdAndTxt(gateway::kInterruptedIdentifier, "%s", gateway::kInterrupted);
}

#endif

}  // namespace potts
