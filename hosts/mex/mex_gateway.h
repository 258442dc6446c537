// The MEX gateway of pottsAnneal with the random source handed in: the
// host's entry point (mexFunction) passes the module's own generator, tests
// a source of their own. (The checks and conversions themselves are the
// host-independent ones of gateway/gateway.h.)
#pragma once

#include "common/random_source.h"
#include "mex.h"

namespace potts {

// The whole call: argument checks, the run, the outputs. Never throws but
// through the host's own error service (or the host's exception, handed
// back as it came, or in Octave the interrupt exception of octave_quit
// after Ctrl-C).
void pottsAnnealGateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                        RandomSource& source);

}  // namespace potts
