// A stand-in pottsAnneal.oct that does nothing but give a result of the
// right shape (label 1 for every node): the control of exit_stress.py.
// Faults at exit that a process with this module shows too are Octave's
// own, not pottsAnneal's.
#include <octave/oct.h>
#include <octave/Cell.h>

DEFUN_DLD(pottsAnneal, args, , "Control module of exit_stress.py: does nothing.") {
  octave_idx_type nodes = 0;
  if (args.length() > 0 && args(0).iscell()) nodes = args(0).numel();
  return octave_value(NDArray(dim_vector(1, nodes), 1.0));
}
