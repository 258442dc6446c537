// The host services of a MEX call: the core's warnings go to the host's
// warning service and its printed text to the host's command window. The
// gateway installs one with potts::ScopedHostServices for the length of a call.
#pragma once

#include "mex/host_services.h"

namespace potts {

class MexHostServices final : public HostServices {
 public:
  void warning(const char* message) override;
  void print(const char* text) override;
};

}  // namespace potts
