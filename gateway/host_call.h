// Calling into the host from inside a call. The host may end the call from
// inside one of its functions by throwing its own exception: Octave and
// MATLAB do so when the user has turned warnings into errors, Octave when
// one of its values cannot answer a question (an object whose size method
// fails). Such an exception is carried out of the call as a HostEndedCall,
// and the gateway hands it back to the host as it came, once everything the
// call built has been released.
#pragma once

#include <exception>
#include <new>

namespace potts {

// Not a std::exception, so that nothing on the way mistakes it for a
// failure of the module.
struct HostEndedCall {
  std::exception_ptr raised;
};

// Runs `f` (a call into the host) and returns its result. An exhausted
// memory stays std::bad_alloc, the module's "out of memory", wherever it
// strikes; anything else thrown is the host ending the call.
template <class F>
decltype(auto) callHost(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    throw HostEndedCall{std::current_exception()};
  }
}

}  // namespace potts
