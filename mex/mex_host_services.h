// The host services of a MEX call: the core's warnings go to the host's
// warning service and its printed text to the host's command window. The
// gateway installs one with potts::ScopedHostServices for the length of a call.
#pragma once

#include <exception>

#include "common/host_services.h"

namespace potts {

class MexHostServices final : public HostServices {
 public:
  void warning(const char* message) override;
  void print(const char* text) override;
};

// The host ended the call from inside one of its services: Octave and MATLAB
// do so when the user has turned warnings into errors. It carries the host's
// own exception, which the gateway hands back to the host once everything
// the call built has been released. Not a std::exception, so that nothing
// on the way mistakes it for a failure of the module.
struct HostEndedCall {
  std::exception_ptr raised;
};

}  // namespace potts
