// The bytes that a benchmark program holds, counted at every operator new
// and delete: counted_allocations.cpp replaces all of their forms, the
// aligned ones included, so that the figures take in the sampler's large
// arrays with their rounding to whole huge pages. Link that file into the
// program itself (not through a library), once.
//
//   const std::size_t before = potts::liveBytes();
//   potts::resetPeakBytes();
//   ... build something ...
//   std::size_t rise = potts::peakBytes() - before;
#pragma once

#include <cstddef>

namespace potts {

// Bytes allocated and not yet released.
std::size_t liveBytes();
// The most live bytes since the last resetPeakBytes() (or the start).
std::size_t peakBytes();
// The peak starts again from the live bytes now.
void resetPeakBytes();
// Allocations made since the start.
std::size_t allocationCount();

}  // namespace potts
