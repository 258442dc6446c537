#include "inference/InferenceAlgorithm.h"

namespace potts {

InferenceAlgorithm::InferenceAlgorithm(MRF* mrf) : mrf(mrf) { initBeliefs(); }

InferenceAlgorithm::~InferenceAlgorithm() { releaseBeliefs(); }

void InferenceAlgorithm::initBeliefs() {
  releaseBeliefs();
  // A copy of the values that shares the row layout.
  beliefs = mrf->local;
}

void InferenceAlgorithm::releaseBeliefs() { beliefs.reset(); }

}  // namespace potts
