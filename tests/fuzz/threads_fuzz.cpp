// libFuzzer target: burn-ins on several threads against one thread, on a
// model, a schedule and a thread count decoded from the input. The model
// is a grid or a random graph of up to some thousands of nodes with 2 to 9
// labels, some or all of its entries listed at one end only, its nodes numbered
// as built or at random, its potentials and weights from the input; the
// schedule a few burn-ins of up to 60000 steps at temperatures from the
// input. With the threads forced on whatever the model and the burn-in's
// length, their regions those of the numbers or (forced too) of an order
// of the graph, every
// burn-in must leave the labels, the generator and the count of changes
// that one thread leaves; a difference, a crash, a sanitizer report or a
// hang (the fuzzer's timeout) is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/random_source.h"
#include "common/thread_team.h"
#include "inference/Metropolis.h"
#include "metropolis_test_peer.h"
#include "model/PottsMRF.h"
#include "recording_host_services.h"
#include "../test_models.h"

namespace {

struct Model {
  potts::SilentHostServices services;
  potts::AdjacencyList adj;
  std::unique_ptr<potts::PottsMRF> potts;
  bool graph_regions = false;
};

void build(FuzzedDataProvider& in, Model& m) {
  const bool grid = in.ConsumeBool();
  std::vector<std::vector<std::int32_t>> rows;
  if (grid) {
    const int width = in.ConsumeIntegralInRange<int>(1, 70), height = in.ConsumeIntegralInRange<int>(1, 70);
    rows.resize(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        auto& list = rows[static_cast<std::size_t>(y * width + x)];
        if (y > 0) list.push_back((y - 1) * width + x);
        if (x > 0) list.push_back(y * width + x - 1);
        if (x + 1 < width) list.push_back(y * width + x + 1);
        if (y + 1 < height) list.push_back((y + 1) * width + x);
      }
  } else {
    const int n = in.ConsumeIntegralInRange<int>(1, 3000);
    rows.resize(static_cast<std::size_t>(n));
    const int edges = in.ConsumeIntegralInRange<int>(0, 3 * n);
    potts::LcgSource random;
    random.state = in.ConsumeIntegral<std::uint32_t>();
    for (int e = 0; e < edges; ++e) {
      const int i = (random.next() * 32768 + random.next()) % n, j = (random.next() * 32768 + random.next()) % n;
      if (i == j) continue;
      rows[static_cast<std::size_t>(i)].push_back(j);
      rows[static_cast<std::size_t>(j)].push_back(i);
    }
  }
  // Some entries listed at one end only: the threads must order both
  // ends' steps all the same. Four quarters: each entry at its lower end
  // only, so that the searches of the graph's order miss whole runs.
  const int one_sided_quarters = in.ConsumeIntegralInRange<int>(0, 4);
  if (one_sided_quarters == 4) {
    rows = potts::testing::heldAtLowerEnds(std::move(rows));
  } else if (one_sided_quarters > 0) {
    potts::LcgSource random;
    random.state = in.ConsumeIntegral<std::uint32_t>();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto& list = rows[i];
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](std::int32_t j) {
                                  return random.next() % 4 < one_sided_quarters && static_cast<std::size_t>(j) != i;
                                }),
                 list.end());
    }
  }
  if (in.ConsumeBool()) {
    // Numbered at random: node i becomes to[i].
    std::vector<std::int32_t> to(rows.size());
    for (std::size_t i = 0; i < to.size(); ++i) to[i] = static_cast<std::int32_t>(i);
    potts::LcgSource random;
    random.state = in.ConsumeIntegral<std::uint32_t>();
    for (std::size_t k = to.size(); k > 1; --k)
      std::swap(to[k - 1], to[static_cast<std::size_t>(random.next() * 32768 + random.next()) % k]);
    std::vector<std::vector<std::int32_t>> numbered(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (const std::int32_t j : rows[i]) numbered[static_cast<std::size_t>(to[i])].push_back(to[static_cast<std::size_t>(j)]);
    rows.swap(numbered);
  }
  m.graph_regions = in.ConsumeBool();
  m.adj = potts::AdjacencyList::fromRows(rows);
  m.potts = std::make_unique<potts::PottsMRF>(&m.adj, m.services);
  potts::PottsMRF& model = *m.potts;
  const int labels = in.ConsumeIntegralInRange<int>(2, 9);
  model.num_values.assign(static_cast<std::size_t>(model.num_nodes), labels);
  model.initLocal();
  model.initLambda();
  potts::LcgSource values;
  values.state = in.ConsumeIntegral<std::uint32_t>();
  for (std::size_t n = 0; n < model.local.numEntries(); ++n)
    model.local.data()[n] = 0.05 + values.next() / 32767.0;
  const double weight = in.ConsumeIntegralInRange<int>(-8, 24) / 8.0;
  const bool varied = in.ConsumeBool();
  for (std::int32_t i = 0; i < model.num_nodes; ++i) {
    const auto list = (*model.adj)[i];
    for (std::int32_t k = 0; k < list.size(); ++k) {
      const std::int32_t lo = std::min(i, list[k]), hi = std::max(i, list[k]);
      model.lambda[i][k] = varied ? weight * ((lo * 7 + hi * 3) % 5) / 2.0 : weight;
    }
  }
}

struct Outcome {
  std::vector<potts::Labelling> labels;
  std::uint32_t generator = 0;
  std::uint64_t changed = 0;
};

Outcome run(potts::PottsMRF& model, int threads, bool graph_regions, const std::vector<std::int32_t>& lengths,
            const std::vector<double>& temperatures, std::uint32_t seed) {
  model.setTemperature(1.0);
  potts::LcgSource source;
  source.state = seed;
  potts::Metropolis sampler(&model, potts::Labelling(static_cast<std::size_t>(model.num_nodes), 0), source);
  sampler.count_changes = true;
  std::unique_ptr<potts::ThreadTeam> team;
  if (threads > 1) {
    team = std::make_unique<potts::ThreadTeam>(threads);
    sampler.team = team.get();
    potts::MetropolisTestPeer::forceThreads(sampler, threads);
    if (graph_regions) potts::MetropolisTestPeer::forceGraphRegions(sampler);
  }
  Outcome outcome;
  for (std::size_t b = 0; b < lengths.size(); ++b) {
    model.setTemperature(temperatures[b]);
    sampler.burning_time = lengths[b];
    sampler.burnIn();
    outcome.labels.emplace_back();
    sampler.getState(outcome.labels.back());
  }
  outcome.generator = source.state;
  outcome.changed = sampler.changed_steps;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Model m;
  build(in, m);
  const int threads = in.ConsumeIntegralInRange<int>(2, 9);
  const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
  std::vector<std::int32_t> lengths;
  std::vector<double> temperatures;
  for (int b = in.ConsumeIntegralInRange<int>(1, 4); b > 0; --b) {
    lengths.push_back(in.ConsumeIntegralInRange<std::int32_t>(-2, 60000));
    temperatures.push_back(in.ConsumeIntegralInRange<int>(1, 64) / 16.0);
  }
  const Outcome one = run(*m.potts, 1, false, lengths, temperatures, seed);
  const Outcome many = run(*m.potts, threads, m.graph_regions, lengths, temperatures, seed);
  if (one.labels != many.labels || one.generator != many.generator || one.changed != many.changed)
    __builtin_trap();
  return 0;
}
