// The stand-in's services: the error service ends the call by throwing, the
// warning and print services record what they are given.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/testhost/host_state.h"

namespace testhost {

namespace {

std::vector<Event> event_log;
int error_calls = 0;
ErrorObserver error_observer = nullptr;
bool warnings_are_errors = false;
HostAnswer computational_threads_answer = nullptr;

}  // namespace

void setComputationalThreadsAnswer(HostAnswer answer) { computational_threads_answer = answer; }

void beginLog() {
  event_log.clear();
  error_calls = 0;
}

std::vector<Event> endLog() { return std::exchange(event_log, {}); }

int errorCalls() { return error_calls; }

void setErrorObserver(ErrorObserver observer) { error_observer = observer; }

void setWarningsAreErrors(bool on) { warnings_are_errors = on; }

}  // namespace testhost

namespace testhost {
namespace {

[[noreturn]] void raiseError(const char* message, const char* identifier) {
  // The observer comes first, before the stand-in itself allocates anything.
  if (error_observer != nullptr) error_observer(message);
  ++error_calls;
  event_log.push_back({Event::Kind::Error, message});
  throw HostError{message, identifier};
}

std::string formatted(const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace
}  // namespace testhost

void mexErrMsgTxt(const char* message) {
  if (message == nullptr) testhost::misuse("mexErrMsgTxt without a message");
  testhost::raiseError(message, "");
}

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  if (identifier == nullptr || format == nullptr)
    testhost::misuse("mexErrMsgIdAndTxt without an identifier or a format");
  // Formatted on the stack: the error observer is to see no block of the
  // stand-in's own.
  char message[1024];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  testhost::raiseError(message, identifier);
}

void mexWarnMsgTxt(const char* message) {
  if (message == nullptr) testhost::misuse("mexWarnMsgTxt without a message");
  if (testhost::warnings_are_errors) {
    // As the host does for a user who turned warnings into errors: the
    // warning ends the call with its own text.
    testhost::event_log.push_back({testhost::Event::Kind::Error, message});
    throw testhost::HostError{message, ""};
  }
  testhost::event_log.push_back({testhost::Event::Kind::Warning, message});
}

int mexPrintf(const char* format, ...) {
  if (format == nullptr) testhost::misuse("mexPrintf without a format");
  std::va_list args;
  va_start(args, format);
  std::string text = testhost::formatted(format, args);
  va_end(args);
  const int length = static_cast<int>(text.size());
  testhost::event_log.push_back({testhost::Event::Kind::Print, std::move(text)});
  return length;
}

mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  if (name == nullptr || nlhs < 0 || nrhs < 0 || (nlhs > 0 && plhs == nullptr) || (nrhs > 0 && prhs == nullptr))
    testhost::misuse("mexCallMATLABWithTrap without a name or its argument lists");
  testhost::event_log.push_back({testhost::Event::Kind::Call, name});
  for (int n = 0; n < nlhs; ++n) plhs[n] = nullptr;
  const testhost::HostAnswer answer = testhost::computational_threads_answer;
  if (std::string(name) != "maxNumCompThreads" || answer == nullptr || nrhs != 0)
    return testhost::keepForCall(testhost::structs({1, 1}));
  if (nlhs > 0) plhs[0] = testhost::keepForCall(answer());
  return nullptr;
}

int mexEvalString(const char* command) {
  if (command == nullptr) testhost::misuse("mexEvalString without a command");
  testhost::event_log.push_back({testhost::Event::Kind::Eval, command});
  return 0;
}
