// The Windows module's generator is the C run-time's rand(), which the
// module reads ahead: after a call, rand() must continue exactly where as
// many single calls would have left it, also when other code of the process
// has called rand() between two calls of the module.
//
//   pottsAnneal_rand <module>      exit status 0 when the positions agree
//
// The driver plays the host's code: it calls the Universal C Runtime's
// rand() and srand(), which MATLAB's own code calls and the module imports,
// looked up by name (the driver's own std::rand would be msvcrt.dll's).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/random_source.h"
#include "tests/testhost/testhost.h"
#include "tests/windows/module_loader.h"

namespace {

using testhost::Array;

struct RunTimeGenerator {
  int (*rand)() = nullptr;
  void (*srand)(unsigned) = nullptr;
};

// Says why, when it fails.
bool ucrtGenerator(RunTimeGenerator& generator) {
  const char* const dll = "api-ms-win-crt-utility-l1-1-0.dll";
  const HMODULE ucrt = LoadLibraryA(dll);
  if (ucrt == nullptr) {
    std::printf("cannot load %s: error %lu\n", dll, GetLastError());
    return false;
  }
  const FARPROC found_rand = GetProcAddress(ucrt, "rand");
  const FARPROC found_srand = GetProcAddress(ucrt, "srand");
  if (found_rand == nullptr || found_srand == nullptr) {
    std::printf("%s exports no rand or no srand\n", dll);
    return false;
  }
  generator.rand = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(found_rand));
  generator.srand =
      reinterpret_cast<void (*)(unsigned)>(reinterpret_cast<void (*)()>(found_srand));
  return true;
}

// A path of n nodes, 2 labels: the call takes n values for the start and
// 3 per step (n < 32768).
struct Path {
  Array adjMat, lambda, local;
};

Path path(int n) {
  std::vector<Array> neighbours, weights, potentials;
  for (int i = 1; i <= n; ++i) {
    std::vector<double> list;
    if (i > 1) list.push_back(i - 1);
    if (i < n) list.push_back(i + 1);
    weights.push_back(testhost::rowVector(std::vector<double>(list.size(), 0.7)));
    neighbours.push_back(testhost::rowVector(list));
    potentials.push_back(testhost::columnVector({1.0, 0.5 + 0.01 * (i % 7)}));
  }
  return {testhost::rowCell(std::move(neighbours)), testhost::rowCell(std::move(weights)),
          testhost::rowCell(std::move(potentials))};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  testhost::Module module;
  if (!testhost::loadModule(argv[1], module)) return 1;
  const testhost::MexFunction entry = module.entry;
  RunTimeGenerator ucrt;
  if (!ucrtGenerator(ucrt)) return 1;

  const int n = 300;
  const Path p = path(n);
  const Array temp = testhost::rowVector({1.0, 0.5});
  const Array burning_time = testhost::rowVector({5000, 77});
  const std::size_t per_call = n + 3 * (5000 + 77);

  ucrt.srand(1);
  potts::LcgSource expected;  // the same recurrence, from the same state
  int failures = 0;
  for (int round = 0; round < 3; ++round) {
    const testhost::CallResult result = testhost::call(
        entry, 1, {p.adjMat.get(), p.lambda.get(), p.local.get(), temp.get(), burning_time.get()});
    if (result.failed()) {
      std::printf("call failed: %s\n", result.error.c_str());
      return 1;
    }
    for (std::size_t k = 0; k < per_call; ++k) expected.next();
    // Other code takes a few values between the calls.
    for (int k = 0; k <= round; ++k) {
      const int value = ucrt.rand();
      const int wanted = expected.next();
      if (value != wanted) {
        std::printf("round %d: rand() gives %d after the call, as many single calls give %d\n",
                    round, value, wanted);
        ++failures;
      }
    }
  }
  if (failures == 0) std::printf("rand() continues where single calls leave it\n");
  return failures == 0 ? 0 : 1;
}
