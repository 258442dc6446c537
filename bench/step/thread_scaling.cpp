// Burn-ins and a whole annealing call on 1, 2, 4, 8, 12 and 15 threads (the
// counts above the process's cores left out, 1 and 2 always run), timed
// against one thread in the same run. Threads make the moves of one thread,
// so every count must end a case on the same labelling and generator state
// (a whole call: the same best labelling and minimum energy); a difference
// is printed as MISMATCH and the program exits with 1.
//
// A burn-in case: the model built once, at one temperature, and one
// sampler from a random start, a sweep of warm-up on one thread; then for
// each count burn-ins of max(2^23, 4 * nodes) steps, each from the
// labelling and generator state the warm-up left, the best of five. The
// whole call: potts::anneal on the 400 x 600 grid with 4 labels, 25
// geometric stages from 2 to 0.05, 240 sweeps in all, with 'Threads' T;
// the model is built afresh before each call (a call tempers its
// potentials), outside the time. The counts take turns, one repeat each a
// round, so that a slow spell of the machine falls on all of them.
//
//   potts_thread_scaling [--case NAME] [--threads 1,2,8] [--list]
//
// Prints a markdown table (case, nodes, threads asked, threads the module
// used, border share of the regions for that count, ns per step, speed-up
// against one thread) and a line with the cores, the load and the date;
// progress, with the processor time (user, system) per wall second of
// each fastest repeat, goes to stderr.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/Metropolis.h"
#include "inference/parallel/parallel_burn_in.h"
#include "model/PottsMRF.h"
#include "recording_host_services.h"
#include "run/anneal.h"
#include "step_models.h"

namespace {

using potts::GraphKind;

// A stage in the middle of a schedule: the potentials re-scaled once.
constexpr double kTemperature = 0.8;
constexpr std::int64_t kLeastTimedSteps = std::int64_t{1} << 23;
constexpr int kRepeats = 5;
constexpr std::uint32_t kSeed = 20240611u;

// The 4-neighbour grid of rows x cols nodes, numbered row by row, each list
// in increasing order (as latticeAdjacency gives for a square).
potts::AdjacencyList rectangleAdjacency(std::int32_t rows, std::int32_t cols) {
  auto offsets = std::make_shared<potts::RowOffsets>();
  std::vector<std::int32_t> neighbours;
  const std::int64_t nodes = static_cast<std::int64_t>(rows) * cols;
  offsets->reserve(static_cast<std::size_t>(nodes) + 1);
  neighbours.reserve(static_cast<std::size_t>(nodes) * 4);
  offsets->push_back(0);
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < cols; ++c) {
      const std::int32_t i = r * cols + c;
      if (r > 0) neighbours.push_back(i - cols);
      if (c > 0) neighbours.push_back(i - 1);
      if (c + 1 < cols) neighbours.push_back(i + 1);
      if (r + 1 < rows) neighbours.push_back(i + cols);
      offsets->push_back(neighbours.size());
    }
  return potts::AdjacencyList(std::move(offsets), std::move(neighbours));
}

// How a case's graph is numbered: as built (grids row by row), at random,
// or by tiles of 32 x 32 nodes of a square grid numbered one after another,
// the tiles in random order.
enum class Numbering { kBuilt, kRandom, kTiles };

// Each node's new number under `numbering` (a square grid of side `side`
// for tiles).
std::vector<std::int32_t> renumbering(Numbering numbering, std::int32_t nodes, std::int32_t side) {
  std::vector<std::int32_t> to(static_cast<std::size_t>(nodes));
  std::uint32_t hash = 777u;
  const auto shuffle = [&](std::vector<std::int32_t>& v) {
    for (std::size_t k = v.size(); k > 1; --k) {
      const auto high = static_cast<std::uint32_t>(potts::advanceLcgState(hash));
      const auto low = static_cast<std::uint32_t>(potts::advanceLcgState(hash));
      std::swap(v[k - 1], v[(high << 15 | low) % k]);
    }
  };
  for (std::int32_t i = 0; i < nodes; ++i) to[static_cast<std::size_t>(i)] = i;
  if (numbering == Numbering::kRandom) shuffle(to);
  if (numbering == Numbering::kTiles) {
    constexpr std::int32_t kTile = 32;
    const std::int32_t across = (side + kTile - 1) / kTile;
    std::vector<std::int32_t> tiles(static_cast<std::size_t>(across) * across);
    for (std::size_t t = 0; t < tiles.size(); ++t) tiles[t] = static_cast<std::int32_t>(t);
    shuffle(tiles);
    // The tiles in their new order, each tile's nodes row by row.
    std::vector<std::int32_t> first_of_tile(tiles.size());
    std::vector<std::int32_t> size_of_tile(tiles.size());
    for (std::int32_t t = 0; t < across * across; ++t) {
      const std::int32_t rows = std::min(kTile, side - t / across * kTile);
      const std::int32_t cols = std::min(kTile, side - t % across * kTile);
      size_of_tile[static_cast<std::size_t>(t)] = rows * cols;
    }
    std::int32_t next = 0;
    for (const std::int32_t t : tiles) {
      first_of_tile[static_cast<std::size_t>(t)] = next;
      next += size_of_tile[static_cast<std::size_t>(t)];
    }
    for (std::int32_t i = 0; i < nodes; ++i) {
      const std::int32_t row = i / side, col = i % side;
      const std::int32_t t = row / kTile * across + col / kTile;
      const std::int32_t cols = std::min(kTile, side - col / kTile * kTile);
      to[static_cast<std::size_t>(i)] = first_of_tile[static_cast<std::size_t>(t)] + row % kTile * cols + col % kTile;
    }
  }
  return to;
}

// `graph` with node i numbered to[i], each list in its order.
potts::AdjacencyList renumbered(const potts::AdjacencyList& graph, const std::vector<std::int32_t>& to) {
  const std::int32_t nodes = graph.numRows();
  std::vector<std::int32_t> from(static_cast<std::size_t>(nodes));
  for (std::int32_t i = 0; i < nodes; ++i) from[static_cast<std::size_t>(to[static_cast<std::size_t>(i)])] = i;
  auto offsets = std::make_shared<potts::RowOffsets>();
  std::vector<std::int32_t> neighbours;
  neighbours.reserve(graph.numEntries());
  offsets->push_back(0);
  for (std::int32_t n = 0; n < nodes; ++n) {
    for (const std::int32_t j : graph[from[static_cast<std::size_t>(n)]]) neighbours.push_back(to[static_cast<std::size_t>(j)]);
    offsets->push_back(neighbours.size());
  }
  return potts::AdjacencyList(std::move(offsets), std::move(neighbours));
}

// Weights in 16 levels, the same at both ends of an edge.
double levelWeight(std::int32_t a, std::int32_t b) {
  const auto low = static_cast<std::uint32_t>(std::min(a, b));
  const auto high = static_cast<std::uint32_t>(std::max(a, b));
  return 0.25 + static_cast<double>((7 * low + 13 * high) % 16) / 16.0;
}

enum class Weights { kOne, kVaried, kLevels };

// A Potts model on a given graph, its potentials and weights filled as
// StepModel fills them.
struct BenchModel {
  BenchModel(potts::AdjacencyList graph, std::int32_t labels, bool varied)
      : BenchModel(std::move(graph), labels, varied ? Weights::kVaried : Weights::kOne) {}
  BenchModel(potts::AdjacencyList graph, std::int32_t labels, Weights weights)
      : adj(std::move(graph)), model(&adj, silent) {
    model.num_values.assign(static_cast<std::size_t>(model.num_nodes), labels);
    model.initLocal();
    std::uint32_t hash = 12345u;
    double* potential = model.local.data();
    for (std::size_t n = 0; n < model.local.numEntries(); ++n)
      potential[n] = 0.05 + 0.95 * potts::drawFromValue(potts::advanceLcgState(hash));
    model.initLambda();
    for (std::int32_t i = 0; i < model.num_nodes; ++i) {
      const auto neighbours = adj[i];
      for (std::int32_t k = 0; k < neighbours.size(); ++k)
        model.lambda[i][k] = weights == Weights::kVaried   ? potts::variedWeight(i, neighbours[k])
                             : weights == Weights::kLevels ? levelWeight(i, neighbours[k])
                                                           : 1.0;
    }
  }
  potts::SilentHostServices silent;
  potts::AdjacencyList adj;
  potts::PottsMRF model;
};

struct Case {
  std::string name;
  std::int32_t labels;
  bool whole_call;
  std::function<std::unique_ptr<BenchModel>()> build;
};

std::unique_ptr<BenchModel> kindModel(GraphKind kind, std::int32_t size, std::int32_t labels, bool varied) {
  return std::make_unique<BenchModel>(potts::kindAdjacency(kind, size), labels, varied);
}

// A grid or volume of the kind, 2 labels, weights in 16 levels, numbered
// as asked. The weights go with the edges of the built numbering, the
// potentials with the new numbers.
std::unique_ptr<BenchModel> numberedModel(GraphKind kind, std::int32_t side, Numbering numbering) {
  potts::AdjacencyList built = potts::kindAdjacency(kind, side);
  const std::vector<std::int32_t> to = renumbering(numbering, built.numRows(), side);
  auto m = std::make_unique<BenchModel>(renumbered(built, to), 2, Weights::kOne);
  for (std::int32_t i = 0; i < built.numRows(); ++i) {
    const auto list = built[i];
    for (std::int32_t k = 0; k < list.size(); ++k)
      m->model.lambda[to[static_cast<std::size_t>(i)]][k] = levelWeight(i, list[k]);
  }
  return m;
}

std::vector<Case> cases() {
  return {
      {"grid 1000 x 1000, 2 labels, 16 weights, numbered row by row", 2, false,
       [] { return numberedModel(GraphKind::kGrid, 1000, Numbering::kBuilt); }},
      {"grid 1000 x 1000, 2 labels, 16 weights, numbered at random", 2, false,
       [] { return numberedModel(GraphKind::kGrid, 1000, Numbering::kRandom); }},
      {"grid 1000 x 1000, 2 labels, 16 weights, numbered by tiles in random order", 2, false,
       [] { return numberedModel(GraphKind::kGrid, 1000, Numbering::kTiles); }},
      {"volume 128^3, 2 labels, 16 weights, numbered row by row", 2, false,
       [] { return numberedModel(GraphKind::kVolume, 128, Numbering::kBuilt); }},
      {"volume 128^3, 2 labels, 16 weights, numbered at random", 2, false,
       [] { return numberedModel(GraphKind::kVolume, 128, Numbering::kRandom); }},
      {"grid 1000 x 1000, 2 labels, varied weights", 2, false,
       [] { return kindModel(GraphKind::kGrid, 1000, 2, true); }},
      {"volume 128^3, 3 labels", 3, false, [] { return kindModel(GraphKind::kVolume, 128, 3, false); }},
      {"grid 400 x 600, 4 labels", 4, false,
       [] { return std::make_unique<BenchModel>(rectangleAdjacency(400, 600), 4, false); }},
      {"random graph 10^6, 2 labels", 2, false, [] { return kindModel(GraphKind::kRandom, 1000000, 2, false); }},
      {"grid 32 x 32, 2 labels", 2, false, [] { return kindModel(GraphKind::kGrid, 32, 2, false); }},
      {"whole call: grid 400 x 600, 4 labels, 25 stages", 4, true,
       [] { return std::make_unique<BenchModel>(rectangleAdjacency(400, 600), 4, false); }},
  };
}

std::uint64_t labellingHash(const potts::Labelling& labels, std::uint64_t extra) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  const auto mix = [&](std::uint64_t word, int bytes) {
    for (int byte = 0; byte < bytes; ++byte) hash = (hash ^ ((word >> (8 * byte)) & 0xFFu)) * 1099511628211u;
  };
  for (const std::int32_t label : labels) mix(static_cast<std::uint32_t>(label), 4);
  mix(extra, 8);
  return hash;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's user and system processor seconds so far (0 where unknown).
struct ProcessorTime {
  double user = 0.0, system = 0.0;
  static ProcessorTime now() {
    ProcessorTime t;
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
      t.user = static_cast<double>(usage.ru_utime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_utime.tv_usec);
      t.system = static_cast<double>(usage.ru_stime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_stime.tv_usec);
    }
#endif
    return t;
  }
};

struct Row {
  int asked;
  std::string used;
  double border_share;
  double ns_per_step;
  std::uint64_t hash;
  // Of the fastest repeat: the threads' time in waits over theirs in all
  // (negative where not known: the whole call).
  double waiting = -1.0;
  // Of the fastest repeat: processor seconds (user, system) per wall second.
  double user_share = 0.0, system_share = 0.0;
  // Where the regions came from: the node numbers, or an order of the graph.
  std::string regions = "numbers";
};

// Keeps the repeat's time if it is the fastest so far.
bool keepFastest(Row& row, double wall, double steps, const ProcessorTime& before) {
  const double ns = wall * 1e9 / steps;
  if (ns >= row.ns_per_step) return false;
  const ProcessorTime after = ProcessorTime::now();
  row.ns_per_step = ns;
  row.user_share = (after.user - before.user) / wall;
  row.system_share = (after.system - before.system) / wall;
  return true;
}

// A burn-in case's sampler, which every count runs: the counts share its
// arrays, so that where the memory lies weighs the same on all of them.
class BurnInCase {
 public:
  BurnInCase(potts::PottsMRF& model, const potts::Labelling& start, int most_threads)
      : model_(model), team_(most_threads), sampler_(&model, start, source_) {
    const std::int32_t n = model.num_nodes;
    steps_ = std::max<std::int64_t>(kLeastTimedSteps, 4 * static_cast<std::int64_t>(n));
    source_.state = kSeed;
    sampler_.team = &team_;
    sampler_.max_threads = 1;
    sampler_.burning_time = n;
    sampler_.burnIn();
    sampler_.getState(warm_);
    warm_state_ = source_.state;
  }

  // One timed burn-in on row.asked threads from the state the warm-up left.
  void timeOnce(Row& row, int repeat) {
    sampler_.setInitialState(warm_);
    source_.state = warm_state_;
    sampler_.max_threads = row.asked;
    // Puts the chain back on its label cells and makes the plan for the
    // count, before the clock starts.
    const int used = sampler_.threadsFor(steps_);
    sampler_.burning_time = static_cast<std::int32_t>(steps_);
    const double waited_before = sampler_.threadsWaitedSeconds();
    const ProcessorTime before = ProcessorTime::now();
    const auto t0 = std::chrono::steady_clock::now();
    sampler_.burnIn();
    const double wall = seconds(t0);
    if (keepFastest(row, wall, static_cast<double>(steps_), before))
      row.waiting = (sampler_.threadsWaitedSeconds() - waited_before) / (used * wall);
    potts::Labelling end;
    sampler_.getState(end);
    const std::uint64_t hash = labellingHash(end, source_.state);
    if (repeat > 0 && hash != row.hash) {
      std::printf("MISMATCH: %d threads, repeat %d ended elsewhere than repeat 0\n", row.asked, repeat);
      std::exit(1);
    }
    row.hash = hash;
    if (row.used.empty()) {
      row.used = std::to_string(used);
      const potts::ParallelPlan* plan = sampler_.lastPlan();
      row.border_share = used > 1 && plan != nullptr ? plan->borderShare() : 0.0;
      if (used > 1 && plan != nullptr && plan->marksNodes()) row.regions = "graph";
    }
  }

 private:
  potts::PottsMRF& model_;
  potts::ThreadTeam team_;
  potts::LcgSource source_;
  potts::Metropolis sampler_;
  potts::Labelling warm_;
  std::uint32_t warm_state_ = 0;
  std::int64_t steps_ = 0;
};

// The whole call's schedule.
constexpr std::int32_t kStages = 25;
constexpr double kFirstTemperature = 2.0, kLastTemperature = 0.05;
std::vector<double> wholeCallTemperatures() {
  std::vector<double> temp(kStages);
  for (std::int32_t s = 0; s < kStages; ++s)
    temp[static_cast<std::size_t>(s)] =
        kFirstTemperature * std::pow(kLastTemperature / kFirstTemperature, static_cast<double>(s) / (kStages - 1));
  return temp;
}

// A row of the whole call before its times: the counts its burn-ins take
// (a stage's steps come in pieces of kThreadStepsBetweenInterruptChecks *
// threads, the last one shorter) and the border share.
Row wholeCallRow(const Case& c, int threads) {
  std::unique_ptr<BenchModel> built = c.build();
  const std::int32_t n = built->model.num_nodes;
  potts::ThreadTeam team(threads);
  potts::LcgSource source;
  potts::Metropolis sampler(&built->model, potts::randomLabels(n, c.labels), source);
  sampler.max_threads = threads;
  sampler.team = &team;
  const std::int64_t piece = static_cast<std::int64_t>(potts::kThreadStepsBetweenInterruptChecks) * threads;
  const std::int64_t stage = 240 * n / kStages;
  const int full = sampler.threadsFor(std::min(piece, stage));
  const int last = stage % piece != 0 ? sampler.threadsFor(stage % piece) : full;
  const std::string used = std::to_string(full) + (last != full ? " (" + std::to_string(last) + ")" : "");
  sampler.threadsFor(std::min(piece, stage));
  const potts::ParallelPlan* plan = sampler.lastPlan();
  Row row{threads, used, full > 1 && plan != nullptr ? plan->borderShare() : 0.0, 1e300, 0};
  if (full > 1 && plan != nullptr && plan->marksNodes()) row.regions = "graph";
  return row;
}

// One timed whole call, the model built afresh (a call tempers its
// potentials) outside the time.
void timeWholeCall(const Case& c, Row& row, int repeat) {
  std::unique_ptr<BenchModel> built = c.build();
  const std::int32_t n = built->model.num_nodes;
  std::vector<double> temp = wholeCallTemperatures();
  std::vector<std::int32_t> burning_time(kStages, 240 * n / kStages);
  const double steps = static_cast<double>(burning_time[0]) * kStages;
  potts::LcgSource source;
  source.state = kSeed;
  potts::SilentHostServices silent;
  potts::AnnealOptions options;
  options.display = potts::Display::kOff;
  options.threads = row.asked;
  // As a call for the labels and the minimum energy: no stage record.
  options.count_changes = false;
  const ProcessorTime before = ProcessorTime::now();
  const auto t0 = std::chrono::steady_clock::now();
  const potts::AnnealResult result =
      potts::anneal(built->model, temp.data(), burning_time.data(), kStages, source, silent, options);
  const double wall = seconds(t0);
  keepFastest(row, wall, steps, before);
  std::uint64_t energy_bits = 0;
  static_assert(sizeof energy_bits == sizeof result.min_energy, "a double is 64 bits");
  std::memcpy(&energy_bits, &result.min_energy, sizeof energy_bits);
  const std::uint64_t hash = labellingHash(result.best, energy_bits);
  if (repeat > 0 && hash != row.hash) {
    std::printf("MISMATCH: whole call on %d threads, repeat %d ended elsewhere than repeat 0\n", row.asked, repeat);
    std::exit(1);
  }
  row.hash = hash;
  std::fprintf(stderr, "  whole call, %d threads, repeat %d: %.3f s, min energy %.6f\n", row.asked, repeat, wall,
               result.min_energy);
}

int affinityCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return 0;
}

std::string loadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string chosen;
  std::vector<int> asked;
  bool list = false;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[a], "--case") == 0 && a + 1 < argc) {
      chosen = argv[++a];
    } else if (std::strcmp(argv[a], "--threads") == 0 && a + 1 < argc) {
      // The first count is the baseline of the speed-ups.
      for (const char* at = argv[++a]; *at != '\0';) {
        char* end = nullptr;
        const long t = std::strtol(at, &end, 10);
        if (end == at || t < 1 || t > potts::ParallelPlan::kMostRegions) break;
        asked.push_back(static_cast<int>(t));
        at = *end == ',' ? end + 1 : end;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--case NAME] [--threads 1,2,8] [--list]\n", argv[0]);
      return 2;
    }
  }
  if (list) {
    for (const Case& c : cases()) std::printf("%s\n", c.name.c_str());
    return 0;
  }

  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  const int affinity = affinityCores();
  const int cores = affinity > 0 ? affinity : hardware;
  std::vector<int> counts;
  for (const int t : {1, 2, 4, 8, 12, 15})
    if (t <= 2 || t <= cores) counts.push_back(t);
  if (!asked.empty()) counts = asked;
  const std::string load_before = loadAverage();

  std::printf(
      "| case | nodes | threads asked | threads used | regions | border share | waiting | ns/step | speed-up vs 1 thread "
      "|\n");
  std::printf("|---|---:|---:|---:|---|---:|---:|---:|---:|\n");
  bool mismatch = false;
  std::string finding;  // the time to find the graph's order, where a count used it
  for (const Case& c : cases()) {
    if (!chosen.empty() && c.name != chosen) continue;
    std::fprintf(stderr, "%s\n", c.name.c_str());
    std::vector<Row> rows;
    std::int32_t nodes = 0;
    const auto progress = [](const Row& row) {
      std::fprintf(stderr, "  %d threads: %.2f ns/step, processor per wall second %.2f user, %.2f system\n",
                   row.asked, row.ns_per_step, row.user_share, row.system_share);
    };
    // The counts take turns, round after round, so that a slower spell
    // of the machine falls on all of them.
    if (c.whole_call) {
      nodes = c.build()->model.num_nodes;
      for (const int t : counts) rows.push_back(wholeCallRow(c, t));
      for (int r = 0; r < kRepeats; ++r)
        for (Row& row : rows) timeWholeCall(c, row, r);
    } else {
      std::unique_ptr<BenchModel> built = c.build();
      built->model.setTemperature(kTemperature);
      nodes = built->model.num_nodes;
      const potts::Labelling start = potts::randomLabels(nodes, c.labels);
      BurnInCase runs(built->model, start, *std::max_element(counts.begin(), counts.end()));
      for (const int t : counts) rows.push_back({t, "", 0.0, 1e300, 0});
      for (int r = 0; r < kRepeats; ++r)
        for (Row& row : rows) runs.timeOnce(row, r);
      if (std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.regions == "graph"; })) {
        // What the first burn-in on threads spent on the order, on its
        // thread: the best of three.
        double best = 1e300;
        for (int r = 0; r < 3; ++r) {
          const auto t0 = std::chrono::steady_clock::now();
          const potts::GraphOrder order(built->model);
          best = std::min(best, seconds(t0));
        }
        char line[256];
        std::snprintf(line, sizeof line, "- %s: %.3f s, %.3f us a node\n", c.name.c_str(), best, best * 1e6 / nodes);
        finding += line;
      }
    }
    for (const Row& row : rows) progress(row);
    for (const Row& row : rows) {
      char waiting[16] = "-";
      if (row.waiting >= 0.0) std::snprintf(waiting, sizeof waiting, "%.3f", row.waiting);
      std::printf("| %s | %d | %d | %s | %s | %.3f | %s | %.2f | %.2f |\n", c.name.c_str(), nodes, row.asked,
                  row.used.c_str(), row.regions.c_str(), row.border_share, waiting, row.ns_per_step,
                  rows[0].ns_per_step / row.ns_per_step);
      if (row.hash != rows[0].hash) {
        std::printf("\nMISMATCH: %s on %d threads ended on %016llx, on 1 thread on %016llx\n\n", c.name.c_str(),
                    row.asked, static_cast<unsigned long long>(row.hash),
                    static_cast<unsigned long long>(rows[0].hash));
        mismatch = true;
      }
    }
    std::fflush(stdout);
  }

  if (!finding.empty()) std::printf("\nFinding the order of the graph (one thread):\n%s", finding.c_str());
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
  std::printf("\nCores: %d (std::thread::hardware_concurrency), %d (sched_getaffinity); load average %s before, "
              "%s after; %s.\n",
              hardware, affinity, load_before.c_str(), loadAverage().c_str(), date);
  return mismatch ? 1 : 0;
}
