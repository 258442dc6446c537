// The user's interrupt (Ctrl-C) as Octave reports it, for both Octave
// modules: pottsAnneal.oct and the .mex built against Octave's headers.
//
// Octave's signal handlers note every signal they catch in
// octave_signal_caught: SIGINT, but also SIGCHLD when a child started with
// system(..., 'async') ends, SIGUSR1, SIGUSR2 and SIGPIPE. Only SIGINT (and,
// on Windows, Ctrl-Break) raises octave_interrupt_state above 0, and that is
// what octave_quit() itself tests before it throws its interrupt exception.
// A call therefore ends early only for the user's interrupt; every other
// signal stays noted, and Octave handles it once the call has returned.
#pragma once

#include <octave/quit.h>

namespace potts {
namespace octave_host {

inline bool userInterrupted() { return octave_interrupt_state > 0; }

// Ends a call that the user interrupted, once everything it built has been
// released, as an interrupted command ends: back at the prompt, the rest of
// the command line skipped, no error printed. octave_quit() throws Octave's
// interrupt exception for the pending interrupt; should the interrupt have
// been handled meanwhile, the call ends in the same way all the same.
[[noreturn]] inline void endInterruptedCall() {
  octave_quit();
  throw octave::interrupt_exception();
}

}  // namespace octave_host
}  // namespace potts
