#include "run/anneal.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

#include "common/host_services.h"
#include "common/thread_team.h"
#include "inference/Metropolis.h"
#include "run/threads_in_use.h"

namespace potts {

namespace {

// The threads a call may use: 0 asks for one a core, kThreadsOfHost as
// many as the host computes on (one where it cannot say). More threads
// than the process may run at once would only wait for each other (a
// border step's hand-off then needs a switch of threads), so no more are
// used.
int threadsAsked(std::int64_t asked, HostServices& services) {
  const int cores = ThreadTeam::coresAvailable();
  if (asked == 0) asked = cores;
  if (asked == kThreadsOfHost) asked = services.computationalThreads();
  if (cores > 0) asked = std::min<std::int64_t>(asked, cores);
  return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(asked, kMostThreads)));
}

bool takesSteps(const std::int32_t* burning_time, std::int32_t schedule_length) {
  return std::any_of(burning_time, burning_time + std::max(schedule_length, 0),
                     [](std::int32_t steps) { return steps > 0; });
}

// A team of up to `threads`, or none when the system starts no worker: the
// run then goes on on one thread, with the same moves.
std::unique_ptr<ThreadTeam> startTeam(int threads) {
  auto team = std::make_unique<ThreadTeam>(threads);
  if (team->size() < 2) team.reset();
  return team;
}

// Lends the model a team for as long as it lives (the team outliving it).
class TeamOfModel {
 public:
  TeamOfModel(MRF& model, ThreadTeam* team) : model_(model) { model_.team = team; }
  ~TeamOfModel() { model_.team = nullptr; }
  TeamOfModel(const TeamOfModel&) = delete;
  TeamOfModel& operator=(const TeamOfModel&) = delete;

 private:
  MRF& model_;
};

}  // namespace

AnnealResult anneal(MRF& model, const double* temp, const std::int32_t* burning_time,
                    std::int32_t schedule_length, RandomSource& source, HostServices& services,
                    const AnnealOptions& options) {
  const auto began = options.began.value_or(std::chrono::steady_clock::now());
  const std::int32_t num_nodes = model.num_nodes;
  const std::size_t size = static_cast<std::size_t>(std::max(num_nodes, 0));
  Labelling initial(size);
  Labelling current(size);
  AnnealResult result{Labelling(size), std::numeric_limits<double>::max(), {}};
  result.stages.reserve(static_cast<std::size_t>(std::max(schedule_length, 0)));

  if (options.start != nullptr) {
    // A given start is never lost: the best is the start until a stage ends
    // strictly below its energy, taken as a stage's is.
    if (options.start->size() != size)
      throw std::invalid_argument("the start has not one label per node");
    initial = *options.start;
    result.min_energy = model.energy(initial);
  } else {
    // The random start: label 1 for a draw above one half. A node with a
    // single value starts at 0, the one label in its range; its draw is
    // still taken, so the draws do not depend on the label counts.
    for (std::int32_t i = 0; i < num_nodes; ++i) {
      const bool upper = source.uniformDraw() > 0.5;
      initial[i] = upper && model.num_values[i] > 1 ? 1 : 0;
    }
  }
  // When no stage lowers min_energy, the start is the result.
  std::copy(initial.begin(), initial.end(), result.best.begin());

  // The team outlives the sampler, which runs its burn-ins on it, and the
  // model's use of it; it is made for a run with steps on a model large
  // enough for its steps or its stage ends to pay for threads.
  const bool takes_steps = takesSteps(burning_time, schedule_length);
  const bool threads_may_pay = takes_steps && model.num_nodes >= 2 * Metropolis::kMinNodesPerRegion;
  const int threads = threads_may_pay ? threadsAsked(options.threads, services) : 1;
  std::unique_ptr<ThreadTeam> team;
  if (threads > 1) team = startTeam(threads);
  const TeamOfModel model_team(model, team.get());
  // A run without steps moves no chain: its stages end on the start, and
  // the sampler's tables (a few times the potentials' size) are not made.
  std::unique_ptr<Metropolis> sampler;
  if (takes_steps) {
    sampler = std::make_unique<Metropolis>(&model, initial, source);
    Labelling().swap(initial);
  }
  // Where other work keeps cores busy, fewer threads are faster.
  const int idle = team != nullptr ? ThreadTeam::coresIdle() : 1;
  ThreadsInUse threads_in_use(team != nullptr ? team->size() : 1, idle >= 0 ? idle : threads);
  if (sampler != nullptr) {
    sampler->max_threads = threads_in_use.allowed();
    sampler->team = team.get();
    sampler->count_changes = options.count_changes;
  }
  // The steps until the next question to the host: as many a thread as
  // the sampler would take them on, so that a question comes every 10 ms
  // or so whatever the count asked for.
  const auto nextPiece = [&](std::int32_t left) -> std::int32_t {
    if (sampler->max_threads < 2) return std::min(left, kStepsBetweenInterruptChecks);
    const std::int64_t most = std::int64_t{kThreadStepsBetweenInterruptChecks} * sampler->max_threads;
    const int threads = sampler->threadsFor(std::min<std::int64_t>(left, most));
    const std::int64_t piece =
        threads > 1 ? std::int64_t{kThreadStepsBetweenInterruptChecks} * threads : kStepsBetweenInterruptChecks;
    return static_cast<std::int32_t>(std::min<std::int64_t>(left, piece));
  };

  double curr_energy = 0.0;
  for (std::int32_t stage = 0; stage < schedule_length; ++stage) {
    model.setTemperature(temp[stage]);
    std::uint64_t changed = 0;
    std::int32_t stage_threads = 1;
    if (sampler == nullptr) {
      current = initial;
    } else {
      const std::uint64_t changed_before = sampler->changed_steps;
      sampler->stage_steps = burning_time[stage];
      // The stage's steps in pieces, with a question to the host between
      // them; the last piece's question is the stage end's.
      for (std::int32_t left = burning_time[stage]; left > 0;) {
        sampler->max_threads = threads_in_use.allowed();
        sampler->burning_time = nextPiece(left);
        if (team != nullptr) {
          const auto started = std::chrono::steady_clock::now();
          const double waited_before = sampler->threadsWaitedSeconds();
          sampler->burnIn();
          threads_in_use.ranPiece(sampler->last_threads, sampler->burning_time,
                                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                                  sampler->threadsWaitedSeconds() - waited_before);
        } else {
          sampler->burnIn();
        }
        stage_threads = std::max(stage_threads, sampler->last_threads);
        left -= sampler->burning_time;
        if (left > 0 && services.interruptRequested()) throw RunInterrupted{};
      }
      sampler->burning_time = burning_time[stage];
      sampler->getState(current);
      changed = sampler->changed_steps - changed_before;
    }
    curr_energy = model.energy(current);
    const StageRecord& record = result.stages.emplace_back(
        StageRecord{model.temperature, std::max(burning_time[stage], 0), curr_energy, changed, stage_threads});
    // Strict: a tie keeps the earlier labelling, and NaN never replaces.
    if (result.min_energy > curr_energy) {
      result.min_energy = curr_energy;
      // The stage's labelling becomes the best by a swap, not a copy: the
      // next stage's end writes every label of current afresh.
      current.swap(result.best);
    }
    if (options.display == Display::kIter) {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
      printTo(services, "stage %d of %d: temp = %.4f steps = %d energy = %.4f minEnergy = %.4f time = %.3f s\n",
              static_cast<int>(stage + 1), static_cast<int>(schedule_length), record.temp,
              static_cast<int>(record.steps), record.energy, result.min_energy, seconds.count());
      services.flush();
    }
    if (services.interruptRequested()) throw RunInterrupted{};
  }

  if (options.display != Display::kOff) {
    if (schedule_length >= 1 && curr_energy > result.min_energy)
      printTo(services, "minEnergy = %.4f currEnergy = %.4f\n", result.min_energy, curr_energy);
    printTo(services, "energy found: %.4f\n", result.min_energy);
  }

  Labelling().swap(current);
  sampler.reset();
  return result;
}

}  // namespace potts
