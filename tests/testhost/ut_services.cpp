// The stand-in's interrupt flag: utIsInterruptPending of MATLAB's libut,
// saying yes from a question the test chooses. On Windows this file alone
// is the stand-in libut.dll.
#include "hosts/mex/libut.h"
#include "tests/testhost/testhost.h"

namespace testhost {

namespace {
long long interrupt_from_question = 0;
long long interrupt_questions = 0;
}  // namespace

void setInterruptFromQuestion(long long question) {
  interrupt_from_question = question;
  interrupt_questions = 0;
}

long long interruptQuestions() { return interrupt_questions; }

}  // namespace testhost

bool utIsInterruptPending(void) {
  ++testhost::interrupt_questions;
  return testhost::interrupt_from_question != 0 &&
         testhost::interrupt_questions >= testhost::interrupt_from_question;
}
