// The host services of a MEX call: the core's warnings go to the host's
// warning service, its printed text to the host's command window, and its
// question whether the user has interrupted to the host's interrupt flag
// (Octave's octave_signal_caught, MATLAB's utIsInterruptPending). The count
// of computational threads is MATLAB's maxNumCompThreads or Octave's
// nproc ("overridable"), asked through mexCallMATLABWithTrap; a flush is
// MATLAB's drawnow or Octave's flush of its output. The gateway installs
// one for the length of a call.
#pragma once

#include "common/host_services.h"
#include "gateway/host_call.h"

namespace potts {

class MexHostServices final : public HostServices {
 public:
  void warning(const char* message) override;
  void print(const char* text) override;
  bool interruptRequested() override;
  int computationalThreads() override;
  void flush() override;
};

// Ends a call that the user interrupted, once everything it built has been
// released: in Octave as an interrupted command ends (back at the prompt,
// no error printed), in MATLAB through the error service with the
// identifier "pottsAnneal:interrupted". Returns to its caller only where
// the host's error service does (never in MATLAB or Octave).
void endInterruptedCall();

}  // namespace potts
