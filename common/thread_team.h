// A team of threads that lives inside one call: the calling thread and
// size() - 1 workers, started at construction and joined at destruction.
// run(count, job) runs job(index) on `count` of them, the calling thread
// being index 0, and returns once all are done; an exception thrown by a
// job is caught on its thread and thrown again by run() on the calling
// thread (the first, by index), after every job has ended. Workers never
// call the host.
//
// A worker that the system refuses to start (a limit on threads or on
// address space) leaves the team smaller: size() counts the threads that
// did start, and runs take no more than that.
//
// Waiting is polite: a waiting thread spins a little, then yields its core,
// so that more threads than cores still make progress. A worker that has
// had nothing to do for a thousand yields sleeps until the next run, so
// that a team whose runs are rare (a call whose stages do not pay for
// threads) takes no cores away from others.
//
//   potts::ThreadTeam team(4);
//   team.run(4, [&](int index) { work(index); });
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace potts {

// One turn of a wait: a pause instruction for the first turns, then a yield.
void waitTurn(std::uint32_t& turns);

// Waits until ready() says yes.
template <class Ready>
void waitUntil(Ready&& ready) {
  std::uint32_t turns = 0;
  while (!ready()) waitTurn(turns);
}

// A counter of its own cache lines, so that threads that write neighbouring
// ones do not take each other's lines away.
struct alignas(128) PaddedCounter {
  std::atomic<std::uint64_t> value{0};
};

class ThreadTeam {
 public:
  // Called on the calling thread before worker `index` is started, with
  // the team as it is so far; what it throws counts as the system's answer
  // to the start (tests refuse a start this way, after the workers before
  // it have gone to sleep).
  using BeforeStart = std::function<void(ThreadTeam& team, int index)>;

  // Up to size - 1 workers; fewer where the system refuses to start one.
  explicit ThreadTeam(int size, const BeforeStart& before_start = nullptr);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }

  // count is at most size(); count 1 runs the job on the calling thread alone.
  template <class Job>
  void run(int count, Job&& job) {
    runErased(count, [](void* context, int index) { (*static_cast<Job*>(context))(index); }, &job);
  }

  // The number of threads that the process may run at once (0 if unknown).
  static int coresAvailable();
  // Of those, how many no other thread of the machine is running on now,
  // the caller's own not counted as another (-1 if unknown): a moment's
  // look, for a first guess at how many threads will pay.
  static int coresIdle();

  // Workers asleep, waiting for a run (tests wait for them).
  int sleepingWorkers();

 private:
  using Erased = void (*)(void*, int);
  void runErased(int count, Erased job, void* context);
  void workerLoop(int index);
  void runJob(int index);
  // Tells every worker to stop and joins them.
  void stop();

  // A worker's thread. A thread that std::thread starts frees the state of
  // its start itself, and on the GNU C library a thread's first free gives
  // it an arena of its own: 64 MB of address space a thread, kept for the
  // process's life (a concern under a limit of address space). Started
  // with pthread_create there, a worker allocates and frees nothing.
#if defined(__GLIBC__)
  struct Worker {
    pthread_t thread;
  };
  struct WorkerStart {
    ThreadTeam* team;
    int index;
  };
  static void* workerEntry(void* start);
  std::vector<WorkerStart> starts_;  // one a worker, never moved once started
#else
  struct Worker {
    std::thread thread;
  };
#endif
  // Starts worker `index`; throws std::system_error where the system refuses.
  void startWorker(int index);
  std::vector<Worker> workers_;
  std::vector<std::exception_ptr> failures_;
  // The current run, published by `generation` (release) and read by the
  // workers after they see it change (acquire).
  Erased job_ = nullptr;
  void* context_ = nullptr;
  int count_ = 0;
  bool stopping_ = false;
  PaddedCounter generation_;
  PaddedCounter unfinished_;
  // Where idle workers sleep; the run's start wakes them.
  std::mutex sleep_mutex_;
  std::condition_variable wake_;
  int sleeping_ = 0;  // under sleep_mutex_
};

}  // namespace potts
