#include "host/call_pool.h"

#include <system_error>

namespace ovk::host {

CallPool::CallPool(std::size_t maxWorkers) : max_(maxWorkers == 0 ? 1 : maxWorkers) {}

CallPool::~CallPool() { drain(); }

bool CallPool::submit(std::function<void()> job) {
  std::lock_guard lock(mu_);
  if (draining_) return false;
  queue_.push_back(std::move(job));
  // Idle workers take queued jobs first; only a job none of them will take
  // soon starts a thread.
  if (queue_.size() > idle_ && workers_.size() < max_) {
    try {
      workers_.emplace_back(&CallPool::work, this);
    } catch (const std::system_error&) {
      // No new thread: the workers there are take it in turn, unless
      // there are none.
      if (workers_.empty()) {
        queue_.pop_back();
        return false;
      }
    }
  }
  wake_.notify_one();
  return true;
}

void CallPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      ++idle_;
      wake_.wait(lock, [&] { return !queue_.empty() || draining_; });
      --idle_;
      if (queue_.empty()) return;  // draining, and nothing left
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // The job's own caller has no answer then; the worker serves the next.
    }
  }
}

void CallPool::drain() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    draining_ = true;
    workers = std::move(workers_);
    workers_.clear();
  }
  wake_.notify_all();
  for (auto& t : workers) t.join();
}

}  // namespace ovk::host
