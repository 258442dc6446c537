// The sampler's step on every kind of model of step_models.h (grids,
// random graphs of mean degree 4, 6-neighbour volumes; 2, 3 and 8 labels;
// uniform and varied weights), timed. bench/step/compare_kinds.sh builds it
// against two trees and runs them in turn: it uses only what both trees
// have (PottsMRF, Metropolis, LcgSource), so that both make the same moves
// and must end on the same labelling.
//
// Built with POTTS_HUGE_PAGES_SWITCH (a tree whose sampler can be told to
// keep its large arrays on small pages), every case runs twice: as built,
// and with huge pages off.
//
//   step_kinds [--large] [--round R] [--case NAME] [--list]
//     --large      also the models of 1.7e7 nodes (3 to 7 GB each, minutes)
//     --list       the cases' names only, one a line
//     --round R    the round number: odd rounds run the page settings in
//                  the other order
//     --case NAME  that case only (of any size)
//
// One line per case and page setting, tab-separated: case, nodes, pages
// (built / small), ns per step (the fastest of the timed burn-ins), the
// share of that burn-in's time that the process had the processor (below
// 1 where another program shared the core), peak bytes per node of graph,
// model and sampler through the first sweep (every allocation counted), kB
// on transparent huge pages in the process after that sweep, and a hash of
// the final labelling and generator state.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/random_source.h"
#include "counted_allocations.h"
#include "inference/Metropolis.h"
#include "model/PottsMRF.h"
#include "step_models.h"
#ifdef POTTS_HUGE_PAGES_SWITCH
#include "metropolis_test_peer.h"
#endif

namespace {

using potts::GraphKind;

// A stage in the middle of a schedule: the potentials re-scaled once.
constexpr double kTemperature = 0.8;
// The warm-up: a sweep, at least this many steps, so that the sampler's
// tables exist and the caches hold what they would in a long stage.
constexpr std::int32_t kMinWarmUpSteps = 1 << 20;
// The timed burn-ins, the same count in every tree: the labellings must
// agree.
constexpr std::int32_t kTimedBurnIns = 5;
constexpr std::int32_t kTimedSteps = 1 << 20;

std::string caseName(GraphKind kind, std::int32_t size, std::int32_t labels, bool varied) {
  return std::string(potts::kindName(kind)) + "-" + std::to_string(size) + "-L" + std::to_string(labels) +
         (varied ? "-varied" : "-uniform");
}

// The process's anonymous memory on transparent huge pages, in kB; -1 where
// the system does not say.
long hugePageKB() {
  std::FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
  if (file == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::sscanf(line, "AnonHugePages: %ld kB", &kb) == 1) break;
  std::fclose(file);
  return kb;
}

std::uint64_t labellingHash(const potts::Labelling& labels, std::uint32_t generator) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  const auto mix = [&](std::uint32_t word) {
    for (int byte = 0; byte < 4; ++byte) hash = (hash ^ ((word >> (8 * byte)) & 0xFFu)) * 1099511628211u;
  };
  for (const std::int32_t label : labels) mix(static_cast<std::uint32_t>(label));
  mix(generator);
  return hash;
}

void runCase(const std::string& name, GraphKind kind, std::int32_t size, std::int32_t labels, bool varied,
             int round) {
  const std::size_t before_model = potts::liveBytes();
  potts::StepModel built(kind, size, labels, varied);
  potts::PottsMRF& model = built.model;
  const auto model_bytes = static_cast<double>(potts::liveBytes() - before_model);
  model.setTemperature(kTemperature);
  const std::int32_t n = model.num_nodes;
  const potts::Labelling start = potts::randomLabels(n, labels);

  std::vector<bool> page_settings = {true};
#ifdef POTTS_HUGE_PAGES_SWITCH
  page_settings = round % 2 == 0 ? std::vector<bool>{true, false} : std::vector<bool>{false, true};
#else
  (void)round;
#endif
  for (const bool huge_pages : page_settings) {
    const std::size_t before = potts::liveBytes();
    potts::resetPeakBytes();
    potts::LcgSource source;
    potts::Metropolis sampler(&model, start, source);
#ifdef POTTS_HUGE_PAGES_SWITCH
    if (!huge_pages) potts::MetropolisTestPeer::setHugePages(sampler, false);
#endif
    sampler.burning_time = std::max(n, kMinWarmUpSteps);
    sampler.burnIn();
    const double peak = model_bytes + static_cast<double>(potts::peakBytes() - before);
    const long huge_kb = hugePageKB();

    double best = 1e300, on_cpu = 0.0;
    sampler.burning_time = kTimedSteps;
    for (std::int32_t r = 0; r < kTimedBurnIns; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::clock_t c0 = std::clock();
      sampler.burnIn();
      const double cpu_seconds = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - t0;
      if (seconds.count() * 1e9 / kTimedSteps < best) {
        best = seconds.count() * 1e9 / kTimedSteps;
        on_cpu = cpu_seconds / seconds.count();
      }
    }
    potts::Labelling labelling;
    sampler.getState(labelling);
    std::printf("%s\t%d\t%s\t%.3f\t%.3f\t%.1f\t%ld\t%016llx\n", name.c_str(), n, huge_pages ? "built" : "small",
                best, on_cpu, peak / n, huge_kb,
                static_cast<unsigned long long>(labellingHash(labelling, source.state)));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool large = false, list = false;
  int round = 0;
  std::string chosen;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--large") == 0) {
      large = true;
    } else if (std::strcmp(argv[a], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[a], "--round") == 0 && a + 1 < argc) {
      round = std::atoi(argv[++a]);
    } else if (std::strcmp(argv[a], "--case") == 0 && a + 1 < argc) {
      chosen = argv[++a];
    } else {
      std::fprintf(stderr, "usage: %s [--large] [--round R] [--case NAME] [--list]\n", argv[0]);
      return 2;
    }
  }
  for (const potts::KindSizes& kind : potts::stepKindSizes())
    for (const std::int32_t size : kind.sizes)
      for (const std::int32_t labels : kind.labels)
        for (const bool varied : {false, true}) {
          const std::string name = caseName(kind.kind, size, labels, varied);
          if (!chosen.empty() ? name != chosen : !large && potts::kindNodes(kind.kind, size) > potts::kLargeModelNodes)
            continue;
          if (list) {
            std::printf("%s\n", name.c_str());
          } else {
            runCase(name, kind.kind, size, labels, varied, round);
          }
        }
  return 0;
}
