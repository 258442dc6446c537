// The annealing run: a random start, one Metropolis chain, one stage per
// temperature of the schedule, and the lowest-energy labelling seen at the
// end of a stage. Prints its result lines through the host services.
//
//   potts::LcgSource source;
//   potts::StreamHostServices services;
//   potts::AnnealResult r = potts::anneal(model, temp, burning_time, stages, source, services);
//   // r.best: num_nodes 0-based labels; r.min_energy: its energy
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/host_services.h"
#include "common/random_source.h"
#include "model/MRF.h"
#include "model/types.h"

namespace potts {

// What the run prints: nothing, the result lines at the end, or a line as
// each stage ends besides.
enum class Display { kOff, kOn, kIter };

// AnnealOptions::threads for the host's own count of computational threads
// (HostServices::computationalThreads).
constexpr std::int64_t kThreadsOfHost = -1;

// What the caller may choose of a run beyond its schedule.
struct AnnealOptions {
  // The chain's start, num_nodes labels each in its node's range; null for
  // the random start. A given start takes no values from the source, and
  // the run keeps it as its best until a stage ends strictly below its
  // energy.
  const Labelling* start = nullptr;
  // Which lines are printed.
  Display display = Display::kOn;
  // Threads the steps may run on, the calling thread among them (0: one a
  // core the process may use; kThreadsOfHost: as many as the host computes
  // on; never more than those cores, nor more than kMostThreads, nor more
  // than the system agrees to start). Whatever the count, the run makes the
  // moves of one thread; it starts threads only for stages where they pay,
  // none for a run without steps, and joins them before it returns.
  std::int64_t threads = 1;
  // Whether each stage's changed count is wanted (it costs the steps a
  // little); without it, StageRecord::changed is 0.
  bool count_changes = true;
  // When the call began, for the seconds of the stage lines; the run's own
  // start when not given.
  std::optional<std::chrono::steady_clock::time_point> began;
};

// One stage as it ran.
struct StageRecord {
  double temp;            // the model's temperature during the stage
  std::int32_t steps;     // steps taken: the count given, 0 for one below 0
  double energy;          // the energy of the chain at the stage's end
  std::uint64_t changed;  // steps that changed a label (0 unless counted)
  std::int32_t threads;   // the most threads its steps ran on; 1 without steps
};

struct AnnealResult {
  Labelling best;     // num_nodes 0-based labels
  // The energy of best: the given start's, else the largest finite double
  // until a stage lowers it (best is then the random start).
  double min_energy;
  std::vector<StageRecord> stages;  // one per stage, in order
};

// Steps between two questions to the host whether the user has interrupted:
// about 1 ms of work on a model in the caches or of 10^6 nodes (some 13 to
// 25 ns a step), up to about 10 ms on one of 10^7 nodes (up to some 150 ns
// a step).
constexpr std::int32_t kStepsBetweenInterruptChecks = 1 << 16;
// With threads, as many steps a thread that the piece runs on (never more
// threads than the process may run at once): a burn-in on threads starts and
// ends with a few windows' steps that not every thread takes at once, and
// in pieces of this length that costs under 1 per cent; some 10 ms a
// question on a model of 10^6 nodes, at most about 80 ms on one of 10^7.
constexpr std::int32_t kThreadStepsBetweenInterruptChecks = 1 << 19;

// The most threads a run starts, whatever it is asked for.
constexpr int kMostThreads = 64;

// temp and burning_time hold schedule_length entries each; a
// schedule_length of 0 or less runs no stage. Every value comes from
// `source`: one per node for the start, then the sampler's. The result
// lines are printed through `services`. With Display::kIter, each stage's
// end prints
//
//   "stage %d of %d: temp = %.4f steps = %d energy = %.4f minEnergy = %.4f time = %.3f s\n"
//
// (its number from 1, S, its temperature, its steps, its energy, the lowest
// energy so far, the seconds since `began`), and services.flush() follows.
//
// The host's count of threads, for kThreadsOfHost, is asked once, before
// any thread starts, and only when the run has steps to share out.
//
// Asks services.interruptRequested() every kStepsBetweenInterruptChecks
// steps of a stage and at the end of every stage (a stage's change of
// temperature and its energy take a pass over the whole model, steps or
// none); when it says yes, the run throws RunInterrupted, having released
// what it built. The source has then given the start's values and those of
// every step taken; a call that is not interrupted takes the same values and
// gives the same result as one that is never asked.
AnnealResult anneal(MRF& model, const double* temp, const std::int32_t* burning_time,
                    std::int32_t schedule_length, RandomSource& source, HostServices& services,
                    const AnnealOptions& options = {});

}  // namespace potts
