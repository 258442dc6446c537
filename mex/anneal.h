// The annealing run: a random start, one Metropolis chain, one stage per
// temperature of the schedule, and the lowest-energy labelling seen at the
// end of a stage. Prints its result lines through the host services.
#pragma once

#include <cstdint>

#include "model/MRF.h"
#include "model/types.h"

namespace potts {

struct AnnealResult {
  Labelling best;     // num_nodes 0-based labels
  double min_energy;  // the energy of best, or the start value if no stage lowered it
};

// temp and burning_time hold schedule_length entries each; a
// schedule_length of 0 or less runs no stage.
AnnealResult anneal(MRF& model, const double* temp, const std::int32_t* burning_time,
                    std::int32_t schedule_length);

}  // namespace potts
