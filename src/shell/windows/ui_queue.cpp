/*
 * Queues tasks under a mutex and runs them in order on the thread calling runPending(), waking the
 * attached window by message; tasks posted before attach() wait for it.
 */
#include "shell/windows/ui_queue.h"

namespace ovk::winshell {

void UiQueue::attach(HWND window) {
  std::lock_guard lock(mu_);
  window_ = window;
  if (!tasks_.empty()) ::PostMessageW(window_, kRunMessage, 0, 0);
}

bool UiQueue::post(std::function<void()> task) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (window_) ::PostMessageW(window_, kRunMessage, 0, 0);
  return true;
}

void UiQueue::runPending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mu_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run with the lock free, so a task can itself call post() or close().
    task();
  }
}

void UiQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    window_ = nullptr;
    dropped.swap(tasks_);
  }
  // Dropped outside the lock: a dropped ask() wakes its caller from here.
}

}  // namespace ovk::winshell
