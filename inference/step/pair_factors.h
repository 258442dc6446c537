// PairFactors: the pair factors exp(-(lambda / T)) of a Potts model's
// adjacency entries at one temperature, in the form that repays itself for
// the steps to come.
//
// A Potts step multiplies by the factor of every neighbour whose label
// differs. forStage() hands the steps of a stage one of four factor sources,
// all of which give, for entry e, the double exp(-(weights[e] / T)) that
// PottsMRF::pairPotential returns, so that the moves are the same bit for
// bit whichever is used:
// - UniformFactor: every weight has the same bits; one exp per temperature;
// - DirectFactors: the exp as the step asks, while the steps taken at this
//   temperature, and those of the stage under way, fall short of
//   kSweepsToRepayTable sweeps (a sweep: as many steps as nodes), which a
//   table of factors takes to repay its cost;
// - ClassFactors: one factor per distinct weight (weight class), read
//   through a class number per entry, when the weights are few and the two
//   tables take less memory than a factor per entry;
// - EntryFactors: a factor per entry otherwise.
// The classes are found once, by the first stage that builds a table. At a
// new temperature the stages start again with direct factors, and the
// tables' factors are computed afresh (an exp per entry shared out on a
// team where there is one) once its steps repay them: at the start of a
// stage that is long enough, so that its first step reads the table.
//
//   potts::PairFactors factors(model.lambda.data(), model.lambda.numEntries(), model.num_nodes);
//   factors.forStage(model.temperature, steps, [&](const auto& f) {
//     double first = f(0);   // exp(-(lambda.data()[0] / temperature))
//   });
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/thread_team.h"

namespace potts {

// The per-entry array that a step reads for its pair factors, if any (the
// weights, their factors, or their classes), so that it can be fetched ahead.
struct PairData {
  const double* doubles = nullptr;
  const std::uint16_t* classes = nullptr;
};

// The factor exp(-(weights[entry] / temperature)), the expression of
// PottsMRF::pairPotential, computed as the step needs it ...
struct DirectFactors {
  // An exp per call: a step asks only for the entries whose labels differ.
  static constexpr bool kCostly = true;
  const double* weights;
  double temperature;
  double operator()(std::size_t entry) const { return std::exp(-(weights[entry] / temperature)); }
  PairData perEntry() const { return {weights, nullptr}; }
};
// ... the one factor of a uniform weight ...
struct UniformFactor {
  static constexpr bool kCostly = false;
  double factor;
  double operator()(std::size_t) const { return factor; }
  PairData perEntry() const { return {}; }
};
// ... read off a table of the factors of the distinct weights, through
// each entry's weight class ...
struct ClassFactors {
  static constexpr bool kCostly = false;
  const std::uint16_t* classes;
  const double* factors;
  double operator()(std::size_t entry) const { return factors[classes[entry]]; }
  PairData perEntry() const { return {nullptr, classes}; }
};
// ... or read off the table of one factor per adjacency entry.
struct EntryFactors {
  static constexpr bool kCostly = false;
  const double* factors;
  double operator()(std::size_t entry) const { return factors[entry]; }
  PairData perEntry() const { return {factors, nullptr}; }
};

class PairFactors {
 public:
  // The most distinct weights that get classes; with more, every entry gets
  // its own factor. A class number fits 16 bits, and 0xFFFF marks a free
  // slot of the hash table that finds the classes.
  static constexpr std::size_t kMaxWeightClasses = 0xFFFF;
  // Sweeps at one temperature after which a table has repaid its cost: it
  // costs up to one exp per adjacency entry and saves about one per
  // neighbour per step.
  static constexpr std::int64_t kSweepsToRepayTable = 1;

  // On `entries` weights from `weights`, one per adjacency entry, of a model
  // of `num_nodes` nodes; the weights must outlive it and not change.
  PairFactors(const double* weights, std::size_t entries, std::int32_t num_nodes);

  // Whether every weight has the same bits: one factor for all entries.
  bool uniform() const { return uniform_weights_; }

  // Calls run(factors) with the factors at `temperature` for a stage of
  // `steps` steps, counting them towards the payback of a table.
  template <class Run>
  void forStage(double temperature, std::int64_t steps, Run&& run) {
    forStage(temperature, steps, steps, nullptr, run);
  }
  // The same for `steps` steps of a stage of `stage_steps`, of which they
  // are the first or a later part: a table that the whole stage repays is
  // built for its first steps, on `team` where there is one.
  template <class Run>
  void forStage(double temperature, std::int64_t steps, std::int64_t stage_steps, ThreadTeam* team, Run&& run) {
    switch (prepare(temperature, steps, stage_steps, team)) {
      case Kind::kUniform:
        return run(UniformFactor{uniform_factor_});
      case Kind::kDirect:
        return run(DirectFactors{weights_, temperature});
      case Kind::kClasses:
        return run(ClassFactors{weight_classes_.data(), class_factors_.data()});
      case Kind::kEntries:
        return run(EntryFactors{entry_factors_.data()});
    }
  }

 private:
  // Tests and benchmarks read the bytes that the tables hold.
  friend class MetropolisTestPeer;

  enum class Kind { kUniform, kDirect, kClasses, kEntries };
  // Brings the factors to `temperature`, counts the steps and says which
  // source the stage uses.
  Kind prepare(double temperature, std::int64_t steps, std::int64_t stage_steps, ThreadTeam* team);

  const double* weights_;
  std::size_t entries_;
  std::int32_t num_nodes_;

  bool uniform_weights_;
  double uniform_factor_ = 0.0;
  bool weights_classified_ = false;
  std::vector<std::uint16_t> weight_classes_;  // per entry; empty: no classes
  std::vector<double> class_weights_;
  std::vector<double> class_factors_;
  std::vector<double> entry_factors_;
  bool factors_valid_ = false;  // factors_T_ is set
  double factors_T_ = 0.0;
  bool table_at_T_ = false;  // the table in use holds the factors of factors_T_
  // Steps taken at factors_T_, which decide when a table repays its cost.
  std::int64_t steps_at_T_ = 0;
};

}  // namespace potts
