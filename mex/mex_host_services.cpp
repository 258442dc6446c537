#include "mex/mex_host_services.h"

#include "mex.h"

namespace potts {

void MexHostServices::warning(const char* message) { mexWarnMsgTxt(message); }

// The text is already formatted; "%s" keeps a '%' in it from being read as a field.
void MexHostServices::print(const char* text) { mexPrintf("%s", text); }

}  // namespace potts
