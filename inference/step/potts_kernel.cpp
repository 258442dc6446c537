/*
 * Defines the single proposal table that the step kernels read.
 */
#include "inference/step/potts_kernel.h"

namespace potts {

// Its constructor isn't constexpr, so static initializers elsewhere must not rely on it.
const ProposalShares kProposalShares;

}  // namespace potts
