// The workers page calls run on, whichever shell delivers them: a bounded
// number of threads, started as calls need them and kept for the next ones;
// calls beyond the bound wait their turn in arrival order. Shutdown drains it.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ovk::host {

// Most calls answer in milliseconds, but some hold their worker for long:
// an installation (minutes), a crash ZIP, a cleaning run, a folder or save
// dialog left open, the game's launch, and requests that may wait out their
// time limit (package info, server status, Discord counts, the configuration
// the page asks for while it still loads). The page runs each of those once
// at a time (about nine kinds), so with all of them stuck at once there are
// still seven workers for the quick calls behind them. A page gone wrong
// cannot start more than sixteen threads; its further calls queue.
inline constexpr std::size_t kMaxCallWorkers = 16;

class CallPool {
 public:
  explicit CallPool(std::size_t maxWorkers = kMaxCallWorkers);
  ~CallPool();  // drains
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;

  // Runs job on a worker: at once when one is idle or another may start,
  // else once the jobs before it are done. False, with job not run, once
  // the pool drains or when no thread can be had at all. A job that throws
  // ends only itself.
  bool submit(std::function<void()> job);

  // Takes no more jobs, runs those queued, waits for every running one and
  // ends the workers. Never from a job of this pool.
  void drain();

 private:
  void work();

  const std::size_t max_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool draining_ = false;
};

}  // namespace ovk::host
