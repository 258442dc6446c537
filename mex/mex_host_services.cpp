#include "mex/mex_host_services.h"

#include <new>

#include "mex.h"

namespace potts {

namespace {

// Runs a host service. An exhausted memory is the module's "out of memory",
// wherever it strikes; anything else a service throws is the host ending
// the call.
template <class Service>
void callHost(Service service) {
  try {
    service();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    throw HostEndedCall{std::current_exception()};
  }
}

}  // namespace

void MexHostServices::warning(const char* message) {
  callHost([message] { mexWarnMsgTxt(message); });
}

// The text is already formatted; "%s" keeps a '%' in it from being read as a field.
void MexHostServices::print(const char* text) {
  callHost([text] { mexPrintf("%s", text); });
}

}  // namespace potts
