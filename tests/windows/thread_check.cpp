// std::thread inside a DLL linked as the module is (MinGW-w64's posix
// thread model, winpthreads and the C++ run-time linked in statically),
// loaded by its file name as MATLAB loads a module. Built twice from this
// file: with POTTS_THREAD_CHECK_DLL as thread_check.dll, whose one export
// starts workers that count into one std::atomic and joins them, and
// without it as the driver:
//
//   pottsAnneal_thread_check <dll>   exit status 0 when every count arrived,
//                                    twice with an unload between, and no
//                                    libwinpthread-1.dll was loaded
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#if defined(POTTS_THREAD_CHECK_DLL)

extern "C" __declspec(dllexport) long long threadCheckCount(int workers, int increments) {
  std::atomic<long long> count{0};
  std::vector<std::thread> team;
  for (int w = 0; w < workers; ++w) {
    team.emplace_back([&count, increments] {
      for (int i = 0; i < increments; ++i) {
        count.fetch_add(1, std::memory_order_relaxed);
        if (i % 1024 == 0) std::this_thread::yield();
      }
    });
  }
  for (std::thread& worker : team) worker.join();
  return count.load();
}

#else

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pottsAnneal_thread_check <dll>\n");
    return 2;
  }
  const int workers = 4, increments = 100000;
  int failures = 0;
  for (int load = 1; load <= 2; ++load) {
    const HMODULE dll = LoadLibraryA(argv[1]);
    if (dll == nullptr) {
      std::printf("cannot load %s: error %lu\n", argv[1], GetLastError());
      return 1;
    }
    const FARPROC found = GetProcAddress(dll, "threadCheckCount");
    if (found == nullptr) {
      std::printf("%s exports no threadCheckCount\n", argv[1]);
      return 1;
    }
    const auto count =
        reinterpret_cast<long long (*)(int, int)>(reinterpret_cast<void (*)()>(found));
    const long long counted = count(workers, increments);
    const long long expected = static_cast<long long>(workers) * increments;
    std::printf("load %d: %d threads counted %lld of %lld\n", load, workers, counted, expected);
    if (counted != expected) ++failures;
    if (GetModuleHandleA("libwinpthread-1.dll") != nullptr) {
      std::printf("libwinpthread-1.dll is loaded: winpthreads is not linked in\n");
      ++failures;
    }
    if (FreeLibrary(dll) == 0) {
      std::printf("cannot unload %s: error %lu\n", argv[1], GetLastError());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

#endif
