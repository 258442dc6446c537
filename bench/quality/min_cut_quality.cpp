// How close the annealing run gets to the exact minimum energy, and how fast.
//
// On 2-label Potts models with non-negative weights the minimum energy is
// found exactly by one minimum s-t cut (Boykov-Kolmogorov maxflow): label 0
// is the source side, label 1 the sink side, node i's two costs -log L_i(v)
// are its terminal capacities, and every edge {i, j} is an arc pair of
// capacity lambda_ij. The models are denoising problems on 4-neighbour
// grids: a binary scene with strong Gaussian noise, scaled Gaussian
// likelihoods as local potentials, and either a uniform coupling or
// contrast-sensitive weights.
//
// Prints one markdown table row per model and schedule length:
//
//   quality [side ...]      grid sides, default 128 512
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "min_cut.h"
#include "common/host_services.h"
#include "model/PottsMRF.h"
#include "recording_host_services.h"
#include "run/anneal.h"
#include "model/types.h"

namespace {

using potts::AdjacencyList;
using potts::Labelling;

constexpr double kNoiseSigma = 0.6;           // the two grey levels are 0 and 1
constexpr double kPotentialFloor = 1e-3;      // the range that T = 0.01 allows
constexpr double kUniformCoupling = 1.0;
constexpr double kContrastCoupling = 2.0;
constexpr double kContrastSigma = 0.5;
constexpr std::int32_t kStages = 25;
constexpr double kFirstTemperature = 2.0;
constexpr double kLastTemperature = 0.05;
const std::int32_t kSweeps[] = {10, 30, 100, 300};

// One 2-label model: the graph, the local potentials of both labels and one
// weight per adjacency entry (the same at both ends of an edge).
struct Instance {
  std::string name;
  AdjacencyList adj;
  std::vector<double> potential[2];
  std::vector<double> weight;  // in adjacency-entry order
};

// A disk and a bar on a side x side grid, row by row, with noise.
std::vector<double> noisyScene(std::int32_t side, std::mt19937& random) {
  std::normal_distribution<double> noise(0.0, kNoiseSigma);
  std::vector<double> pixels(static_cast<std::size_t>(side) * side);
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      const double dx = x - 0.6 * side, dy = y - 0.5 * side;
      const bool disk = dx * dx + dy * dy < 0.09 * side * side;
      const bool bar = x > 0.1 * side && x < 0.25 * side && y > 0.1 * side && y < 0.9 * side;
      pixels[static_cast<std::size_t>(y) * side + x] = (disk || bar ? 1.0 : 0.0) + noise(random);
    }
  }
  return pixels;
}

Instance makeInstance(std::int32_t side, bool contrast, std::mt19937& random) {
  Instance instance;
  char name[64];
  std::snprintf(name, sizeof name, "%dx%d, %s", side, side,
                contrast ? "contrast weights" : "uniform weight");
  instance.name = name;
  const std::vector<double> pixels = noisyScene(side, random);
  const std::int32_t num_nodes = side * side;

  for (int v = 0; v < 2; ++v) instance.potential[v].resize(static_cast<std::size_t>(num_nodes));
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    double logLikelihood[2];
    for (int v = 0; v < 2; ++v) {
      const double d = pixels[static_cast<std::size_t>(i)] - v;
      logLikelihood[v] = -d * d / (2.0 * kNoiseSigma * kNoiseSigma);
    }
    const double top = std::max(logLikelihood[0], logLikelihood[1]);
    for (int v = 0; v < 2; ++v)
      instance.potential[v][static_cast<std::size_t>(i)] =
          std::max(std::exp(logLikelihood[v] - top), kPotentialFloor);
  }

  std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(num_nodes));
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      auto& list = rows[static_cast<std::size_t>(y) * side + x];
      const std::int32_t i = y * side + x;
      if (y > 0) list.push_back(i - side);
      if (x > 0) list.push_back(i - 1);
      if (x + 1 < side) list.push_back(i + 1);
      if (y + 1 < side) list.push_back(i + side);
    }
  }
  instance.adj = AdjacencyList::fromRows(rows);
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    for (const std::int32_t j : instance.adj[i]) {
      double w = kUniformCoupling;
      if (contrast) {
        const double d = pixels[static_cast<std::size_t>(i)] - pixels[static_cast<std::size_t>(j)];
        w = kContrastCoupling * std::exp(-d * d / (2.0 * kContrastSigma * kContrastSigma));
      }
      instance.weight.push_back(w);
    }
  }
  return instance;
}

// The energy of a labelling, from the instance's own numbers (not from a
// tempered model): each edge once, from its lower-numbered end.
double energyOf(const Instance& instance, const Labelling& x) {
  double sum = 0.0;
  std::size_t entry = 0;
  for (std::int32_t i = 0; i < instance.adj.numRows(); ++i) {
    sum -= std::log(instance.potential[x[i]][static_cast<std::size_t>(i)]);
    for (const std::int32_t j : instance.adj[i]) {
      if (j > i && x[i] != x[j]) sum += instance.weight[entry];
      ++entry;
    }
  }
  return sum;
}

// The exact minimiser, by a minimum cut.
Labelling exactMinimum(const Instance& instance) {
  const std::int32_t num_nodes = instance.adj.numRows();
  std::vector<double> cost[2];
  for (int v = 0; v < 2; ++v)
    for (const double p : instance.potential[v]) cost[v].push_back(-std::log(p));
  std::vector<potts_bench::CutEdge> edges;
  std::size_t entry = 0;
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    for (const std::int32_t j : instance.adj[i]) {
      if (j > i) edges.push_back({i, j, instance.weight[entry]});
      ++entry;
    }
  }
  const std::vector<std::int32_t> labels = potts_bench::minCutLabels(cost[0], cost[1], edges);
  Labelling x(static_cast<std::size_t>(num_nodes));
  for (std::int32_t i = 0; i < num_nodes; ++i) x[i] = labels[static_cast<std::size_t>(i)];
  return x;
}

// The best label of every node on its own, without coupling.
Labelling perNodeBest(const Instance& instance) {
  Labelling x(instance.potential[0].size());
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = instance.potential[1][i] > instance.potential[0][i] ? 1 : 0;
  return x;
}

struct AnnealOutcome {
  Labelling best;
  double seconds;
};

AnnealOutcome annealInstance(const Instance& instance, std::int32_t sweeps) {
  potts::SilentHostServices silent;
  potts::PottsMRF model(&instance.adj, silent);
  const std::int32_t num_nodes = model.num_nodes;
  model.num_values.assign(static_cast<std::size_t>(num_nodes), 2);
  model.initLocal();
  for (std::int32_t i = 0; i < num_nodes; ++i)
    for (int v = 0; v < 2; ++v) model.local[i][v] = instance.potential[v][static_cast<std::size_t>(i)];
  model.initLambda();
  std::copy(instance.weight.begin(), instance.weight.end(), model.lambda.data());

  std::vector<double> temp(kStages);
  for (std::int32_t s = 0; s < kStages; ++s)
    temp[s] = kFirstTemperature *
              std::pow(kLastTemperature / kFirstTemperature, static_cast<double>(s) / (kStages - 1));
  const double steps = static_cast<double>(sweeps) * num_nodes / kStages;
  const std::vector<std::int32_t> burning_time(kStages, static_cast<std::int32_t>(steps));

  const auto start = std::chrono::steady_clock::now();
  // One sequence across the runs, as one loaded module gives.
  static potts::LcgSource source;
  potts::AnnealResult result =
      potts::anneal(model, temp.data(), burning_time.data(), kStages, source, silent);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {std::move(result.best), elapsed.count()};
}

double differingShare(const Labelling& a, const Labelling& b) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  return a.empty() ? 0.0 : static_cast<double>(differ) / static_cast<double>(a.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int32_t> sides;
  for (int a = 1; a < argc; ++a) sides.push_back(std::atoi(argv[a]));
  if (sides.empty()) sides = {128, 512};

  std::printf("Annealing %d stages, T %.2f -> %.2f geometric; exact minimum by maxflow (min cut).\n\n",
              kStages, kFirstTemperature, kLastTemperature);
  std::printf("| model | sweeps | steps | anneal s | E anneal | E min | gap %% | labels off %% | min-cut s |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::mt19937 random(2024);
  for (const std::int32_t side : sides) {
    for (const bool contrast : {false, true}) {
      const Instance instance = makeInstance(side, contrast, random);
      const auto cutStart = std::chrono::steady_clock::now();
      const Labelling minimiser = exactMinimum(instance);
      const std::chrono::duration<double> cutSeconds = std::chrono::steady_clock::now() - cutStart;
      const double minEnergy = energyOf(instance, minimiser);

      const Labelling independent = perNodeBest(instance);
      const double independentEnergy = energyOf(instance, independent);
      std::printf("| %s | per-node best | - | - | %.1f | %.1f | %.2f | %.2f | %.3f |\n",
                  instance.name.c_str(), independentEnergy, minEnergy,
                  100.0 * (independentEnergy - minEnergy) / minEnergy,
                  100.0 * differingShare(independent, minimiser), cutSeconds.count());
      for (const std::int32_t sweeps : kSweeps) {
        const AnnealOutcome outcome = annealInstance(instance, sweeps);
        const double energy = energyOf(instance, outcome.best);
        std::printf("| %s | %d | %.3g | %.3f | %.1f | %.1f | %.2f | %.2f | |\n", instance.name.c_str(),
                    sweeps, static_cast<double>(sweeps) * instance.adj.numRows(), outcome.seconds,
                    energy, minEnergy, 100.0 * (energy - minEnergy) / minEnergy,
                    100.0 * differingShare(outcome.best, minimiser));
        std::fflush(stdout);
      }
    }
  }
  std::printf("\nsweeps: Metropolis steps per node over the whole schedule. gap: (E anneal - E min) / "
              "E min. labels off: nodes whose label differs from the min-cut labelling (other "
              "labellings may have the same energy). Noise sigma %.1f on grey levels 0 and 1; "
              "potentials floored at %g.\n",
              kNoiseSigma, kPotentialFloor);
  return 0;
}
