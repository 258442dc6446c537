// Calling a gateway as the host does.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/testhost/host_state.h"

namespace testhost {

namespace {

// Moves the array at `slot` out of the call's arena; a slot pointing at
// anything the call did not create is a gateway fault.
Array claim(std::vector<Array>& created, mxArray* slot) {
  if (slot == nullptr) return nullptr;
  const auto found = std::find_if(created.begin(), created.end(),
                                  [slot](const Array& array) { return array.get() == slot; });
  if (found == created.end()) misuse("an output slot holds an array the call did not create");
  Array claimed = std::move(*found);
  created.erase(found);
  return claimed;
}

}  // namespace

CallResult call(MexFunction entry, int nlhs, const std::vector<const mxArray*>& inputs) {
  CallResult result;
  // The host always provides at least one output slot.
  std::vector<mxArray*> slots(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
  std::vector<const mxArray*> arguments(inputs);

  beginArena();
  beginLog();
  try {
    entry(nlhs, slots.data(), static_cast<int>(arguments.size()), arguments.data());
  } catch (const HostError& error) {
    result.error_raised = true;
    result.error = error.message;
    result.error_identifier = error.identifier;
  }
  // Anything else escaping the gateway is left to crash the test: the real
  // host would not survive it either.
  if (errorCalls() > 1) misuse("the error service was called more than once in one call");
  if (errorCalls() == 1 && !result.error_raised)
    misuse("the gateway went on after the error service ended the call");

  std::vector<Array> created = endArena();
  if (!result.error_raised)
    for (mxArray* slot : slots) result.outputs.push_back(claim(created, slot));
  result.arrays_discarded = created.size();
  result.events = endLog();
  return result;
}

std::vector<std::string> CallResult::warnings() const {
  std::vector<std::string> texts;
  for (const Event& event : events)
    if (event.kind == Event::Kind::Warning) texts.push_back(event.text);
  return texts;
}

std::string CallResult::printed() const {
  std::string text;
  for (const Event& event : events)
    if (event.kind == Event::Kind::Print) text += event.text;
  return text;
}

}  // namespace testhost
