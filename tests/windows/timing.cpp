// The cost of a Metropolis step through the module, as a user's call pays
// it: 2-label 4-neighbour grids of 1,024 and 10^6 nodes, every weight 1.0,
// potentials spread over (0.05, 1]. A call of one stage without steps is
// timed against one of many steps, and their difference divided by the
// steps; the best of three calls of each. The 10^6-node grid also with
// 'Threads', T, which must end on the labels of one thread.
//
//   pottsAnneal_timing <module> [T]  prints "<nodes>x<threads> <ns per step>" lines
//
// Under Wine the module is the Windows one, loaded by its file name; on
// Linux the gateway is linked in and <module> is ignored. Printed lines of
// the calls are the host's and not shown.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/testhost/testhost.h"
#include "tests/windows/module_loader.h"

namespace {

using testhost::Array;

struct Grid {
  Array adjMat, lambda, local;
};

Grid grid(std::int32_t side) {
  std::vector<Array> neighbours, weights, potentials;
  std::uint32_t hash = 12345u;
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      std::vector<double> list;
      if (y > 0) list.push_back((y - 1) * side + x + 1);
      if (x > 0) list.push_back(y * side + x);
      if (x + 1 < side) list.push_back(y * side + x + 2);
      if (y + 1 < side) list.push_back((y + 1) * side + x + 1);
      weights.push_back(testhost::rowVector(std::vector<double>(list.size(), 1.0)));
      neighbours.push_back(testhost::rowVector(list));
      std::vector<double> values(2);
      for (double& value : values) {
        hash = hash * 214013u + 2531011u;
        value = 0.05 + 0.95 * static_cast<double>((hash >> 16) & 0x7FFF) / 32767.0;
      }
      potentials.push_back(testhost::columnVector(values));
    }
  }
  return {testhost::rowCell(std::move(neighbours)), testhost::rowCell(std::move(weights)),
          testhost::rowCell(std::move(potentials))};
}

// The best of three calls' seconds; `labels` gets the last call's.
double secondsOfCall(testhost::MexFunction entry, const Grid& g, double steps, int threads,
                     std::vector<double>& labels) {
  const Array temp = testhost::rowVector({1.0});
  const Array burning_time = testhost::rowVector({steps});
  const Array seed_name = testhost::chars("Seed");
  const Array seed = testhost::scalar(7.0);
  const Array threads_name = testhost::chars("Threads");
  const Array thread_count = testhost::scalar(threads);
  double best = 1e300;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    const testhost::CallResult result =
        testhost::call(entry, 1,
                       {g.adjMat.get(), g.lambda.get(), g.local.get(), temp.get(), burning_time.get(), seed_name.get(),
                        seed.get(), threads_name.get(), thread_count.get()});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (result.failed()) {
      std::fprintf(stderr, "call failed: %s\n", result.error.c_str());
      return -1.0;
    }
    best = std::min(best, elapsed.count());
    const mxArray* out = result.outputs[0].get();
    labels.assign(mxGetPr(out), mxGetPr(out) + mxGetNumberOfElements(out));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: pottsAnneal_timing <module> [threads]\n");
    return 2;
  }
  const int threads = argc == 3 ? std::atoi(argv[2]) : 1;
  testhost::Module module;
  if (!testhost::loadModule(argv[1], module)) return 1;
  const testhost::MexFunction entry = module.entry;
  bool same = true;
  for (const std::int32_t side : {32, 1000}) {
    const Grid g = grid(side);
    // Enough steps that they, not the call's fixed cost (0.3 to 0.5 s on
    // the large grid), make up most of the timed call.
    const double steps = 5e7;
    std::vector<double> one_thread;
    for (const int t : {1, threads}) {
      // Threads only on the large grid: the small one runs on one.
      if (t != 1 && side != 1000) continue;
      std::vector<double> labels;
      const double fixed = secondsOfCall(entry, g, 0, t, labels);
      const double full = secondsOfCall(entry, g, steps, t, labels);
      if (fixed < 0 || full < 0) return 1;
      if (t == 1) one_thread = labels;
      same = same && labels == one_thread;
      std::printf("%dx%d %.1f\n", side * side, t, (full - fixed) / steps * 1e9);
      if (threads == 1) break;
    }
  }
  if (!same) std::fprintf(stderr, "MISMATCH: the labels of %d threads differ from one thread's\n", threads);
  return same ? 0 : 1;
}
