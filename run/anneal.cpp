#include "run/anneal.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "common/host_services.h"
#include "common/thread_team.h"
#include "inference/Metropolis.h"

namespace potts {

namespace {

// The threads a call may use: 0 asks for one a core.
int threadsAsked(std::int64_t asked) {
  if (asked == 0) asked = ThreadTeam::coresAvailable();
  return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(asked, kMostThreads)));
}

// A team of `threads`, or none when the system will not start them: the
// run then goes on on one thread.
std::unique_ptr<ThreadTeam> startTeam(int threads) {
  try {
    return std::make_unique<ThreadTeam>(threads);
  } catch (const std::system_error&) {
    return nullptr;
  }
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
  // model's use of it; it is made for a model large enough for its steps
  // or its stage ends to pay for threads.
  const int threads = threadsAsked(options.threads);
  std::unique_ptr<ThreadTeam> team;
  if (threads > 1 && model.num_nodes >= 2 * Metropolis::kMinNodesPerRegion) team = startTeam(threads);
  const TeamOfModel model_team(model, team.get());
  auto sampler = std::make_unique<Metropolis>(&model, initial, source);
  Labelling().swap(initial);
  sampler->max_threads = team != nullptr ? threads : 1;
  sampler->team = team.get();
  sampler->count_changes = options.count_changes;
  const std::int64_t piece =
      sampler->max_threads > 1
          ? std::min<std::int64_t>(std::int64_t{kThreadStepsBetweenInterruptChecks} * sampler->max_threads,
                                   std::numeric_limits<std::int32_t>::max())
          : kStepsBetweenInterruptChecks;

  double curr_energy = 0.0;
  for (std::int32_t stage = 0; stage < schedule_length; ++stage) {
    model.setTemperature(temp[stage]);
    const std::uint64_t changed_before = sampler->changed_steps;
    sampler->stage_steps = burning_time[stage];
    // The stage's steps in pieces, with a question to the host between
    // them; the last piece's question is the stage end's.
    for (std::int32_t left = burning_time[stage]; left > 0;) {
      sampler->burning_time = static_cast<std::int32_t>(std::min<std::int64_t>(left, piece));
      sampler->burnIn();
      left -= sampler->burning_time;
      if (left > 0 && services.interruptRequested()) throw RunInterrupted{};
    }
    sampler->burning_time = burning_time[stage];
    sampler->getState(current);
    curr_energy = model.energy(current);
    result.stages.push_back({model.temperature, std::max(burning_time[stage], 0), curr_energy,
                             sampler->changed_steps - changed_before});
    // Strict: a tie keeps the earlier labelling, and NaN never replaces.
    if (result.min_energy > curr_energy) {
      result.min_energy = curr_energy;
      // The stage's labelling becomes the best by a swap, not a copy: the
      // next stage's getState writes every label of current afresh.
      current.swap(result.best);
    }
    if (services.interruptRequested()) throw RunInterrupted{};
  }

  if (options.display) {
    if (schedule_length >= 1 && curr_energy > result.min_energy)
      printTo(services, "minEnergy = %.4f currEnergy = %.4f\n", result.min_energy, curr_energy);
    printTo(services, "energy found: %.4f\n", result.min_energy);
  }

  Labelling().swap(current);
  sampler.reset();
  return result;
}

}  // namespace potts
