#include "common/thread_team.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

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

ThreadTeam::ThreadTeam(int size, const BeforeStart& before_start)
    : failures_(static_cast<std::size_t>(size > 1 ? size : 1)) {
  workers_.reserve(static_cast<std::size_t>(size > 1 ? size - 1 : 0));
#if defined(__GLIBC__)
  starts_.reserve(workers_.capacity());
#endif
  try {
    for (int index = 1; index < size; ++index) {
      if (before_start) before_start(*this, index);
      startWorker(index);
    }
  } catch (const std::system_error&) {
    // The system will not start another thread: the team is those that
    // started. Every worker answers every run, so none waits for the rest.
  } catch (const std::bad_alloc&) {
    // No memory for another thread's start: likewise.
  } catch (...) {
    stop();
    throw;
  }
}

ThreadTeam::~ThreadTeam() { stop(); }

void ThreadTeam::stop() {
  stopping_ = true;
  generation_.value.fetch_add(1, std::memory_order_release);  // publishes stopping_
  // Taken after the change, the lock makes the notice reach every sleeper
  // (a worker checks the generation under it before it sleeps).
  { const std::lock_guard<std::mutex> lock(sleep_mutex_); }
  wake_.notify_all();
  for (Worker& worker : workers_) {
#if defined(__GLIBC__)
    pthread_join(worker.thread, nullptr);
#else
    worker.thread.join();
#endif
  }
  workers_.clear();
}

#if defined(__GLIBC__)
void* ThreadTeam::workerEntry(void* start) {
  const WorkerStart& worker = *static_cast<const WorkerStart*>(start);
  worker.team->workerLoop(worker.index);
  return nullptr;
}

void ThreadTeam::startWorker(int index) {
  starts_.push_back({this, index});
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, &ThreadTeam::workerEntry, &starts_.back());
  if (error != 0) {
    starts_.pop_back();
    throw std::system_error(error, std::generic_category(), "a worker's start");
  }
  workers_.push_back({thread});
}
#else
void ThreadTeam::startWorker(int index) {
  workers_.push_back({std::thread([this, index] { workerLoop(index); })});
}
#endif

int ThreadTeam::sleepingWorkers() {
  const std::lock_guard<std::mutex> lock(sleep_mutex_);
  return sleeping_;
}

int ThreadTeam::coresAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

int ThreadTeam::coresIdle() {
#if defined(__linux__)
  // The fourth field of /proc/loadavg: threads runnable now / threads.
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return -1;
  double averages[3];
  long runnable = 0;
  long threads = 0;
  const int read = std::fscanf(file, "%lf %lf %lf %ld/%ld", &averages[0], &averages[1], &averages[2], &runnable, &threads);
  std::fclose(file);
  if (read != 5 || runnable < 1) return -1;
  const long cores = coresAvailable();
  return static_cast<int>(std::max(0L, cores - (runnable - 1)));
#else
  return -1;
#endif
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
        ++sleeping_;
        wake_.wait(lock, started);
        --sleeping_;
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
