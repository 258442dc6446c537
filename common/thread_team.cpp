#include "common/thread_team.h"

#include <new>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <immintrin.h>
#define POTTS_CPU_PAUSE() _mm_pause()
#else
#define POTTS_CPU_PAUSE() ((void)0)
#endif

#if defined(__linux__)
#include <sched.h>
#endif

namespace potts {

namespace {
// About a microsecond of pauses before a waiting thread yields its core.
constexpr std::uint32_t kSpinTurns = 200;
// Turns of an idle worker before it sleeps.
constexpr std::uint32_t kIdleTurnsBeforeSleep = kSpinTurns + 1000;
}  // namespace

void waitTurn(std::uint32_t& turns) {
  if (turns < kSpinTurns) {
    ++turns;
    POTTS_CPU_PAUSE();
  } else {
    std::this_thread::yield();
  }
}

ThreadTeam::ThreadTeam(int size) : failures_(static_cast<std::size_t>(size > 1 ? size : 1)) {
  workers_.reserve(static_cast<std::size_t>(size > 1 ? size - 1 : 0));
  try {
    for (int index = 1; index < size; ++index) workers_.emplace_back([this, index] { workerLoop(index); });
  } catch (...) {
    // A thread that could not be started: stop those that were.
    stopping_ = true;
    generation_.value.fetch_add(1, std::memory_order_release);  // publishes stopping_
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

ThreadTeam::~ThreadTeam() {
  stopping_ = true;
  generation_.value.fetch_add(1, std::memory_order_release);  // publishes stopping_
  { const std::lock_guard<std::mutex> lock(sleep_mutex_); }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int ThreadTeam::coresAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

void ThreadTeam::runJob(int index) {
  try {
    job_(context_, index);
  } catch (...) {
    failures_[static_cast<std::size_t>(index)] = std::current_exception();
  }
}

void ThreadTeam::runErased(int count, Erased job, void* context) {
  if (count > size()) count = size();
  job_ = job;
  context_ = context;
  count_ = count;
  for (std::exception_ptr& failure : failures_) failure = nullptr;
  if (count == 1) {
    runJob(0);
  } else {
    // Every worker answers every run, also those it does not need, so that
    // none still reads this run's job when the next one is written.
    unfinished_.value.store(workers_.size(), std::memory_order_relaxed);
    generation_.value.fetch_add(1, std::memory_order_release);  // publishes the run
    // A sleeper checks the generation under the lock: taken after the
    // change, the lock makes the notice reach every one that did not see it.
    { const std::lock_guard<std::mutex> lock(sleep_mutex_); }
    wake_.notify_all();
    runJob(0);
  }
  // Acquire: what the workers wrote, and their failures, are seen here.
  waitUntil([this] { return unfinished_.value.load(std::memory_order_acquire) == 0; });
  for (const std::exception_ptr& failure : failures_)
    if (failure) std::rethrow_exception(failure);
}

void ThreadTeam::workerLoop(int index) {
  std::uint64_t seen = 0;
  while (true) {
    std::uint64_t now = 0;
    // Acquire: the run's job, context and count (or stopping_) are seen.
    const auto started = [&] { return (now = generation_.value.load(std::memory_order_acquire)) != seen; };
    std::uint32_t turns = 0;
    while (!started()) {
      if (turns < kIdleTurnsBeforeSleep) {
        waitTurn(turns);
        ++turns;
      } else {
        std::unique_lock<std::mutex> lock(sleep_mutex_);
        wake_.wait(lock, started);
      }
    }
    seen = now;
    if (stopping_) return;
    if (index < count_) runJob(index);
    // Release: the job's writes are seen by the caller's acquire.
    unfinished_.value.fetch_sub(1, std::memory_order_release);
  }
}

}  // namespace potts
