// A call that may block for as long as the system likes (a name lookup with
// a dead DNS server, a read of a process stuck on a dead network mount) run
// on a detached thread of its own and waited for with a limit: past the
// limit, or when the caller gives up, the wait ends and the worker is left to
// finish by itself, touching nothing of the caller.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/result.h"

namespace ovk::platform {

// How often a wait looks at its cancel check.
inline constexpr std::chrono::milliseconds kCancelPoll{50};

inline Error canceledError(std::string_view what) {
  return Error(std::string(what) + ": dibatalkan.", ErrorKind::Canceled);
}

// The workers of one kind given up on that have not come back yet. Each
// keeps a thread inside the system until the system lets go of it; past the
// cap a new wait fails at once rather than leave one more thread behind.
// A static one: workers still running count on it to the very end.
class AbandonedWorkers {
 public:
  // plural (a literal) names the workers in the refusal ("earlier lookups
  // still unanswered").
  constexpr AbandonedWorkers(int cap, std::string_view plural) : cap_(cap), plural_(plural) {}

  bool full() const { return count_.load() >= cap_; }
  Error refusal(const std::string& what) const {
    return Error(what + ": earlier " + std::string(plural_) + " still unanswered", ErrorKind::Timeout);
  }
  void add() { ++count_; }
  void finished() { --count_; }

 private:
  std::atomic<int> count_{0};
  const int cap_;
  const std::string_view plural_;
};

// Runs work on a detached thread and waits for its answer until limit has
// passed (an ErrorKind::Timeout error) or canceled, looked at every
// kCancelPoll, says stop (ErrorKind::Canceled). `what` begins every error.
template <class T>
Result<T> waitForWorker(const std::string& what, AbandonedWorkers& abandoned, std::chrono::milliseconds limit,
                        const std::function<bool()>& canceled, std::function<Result<T>()> work) {
  if (canceled && canceled()) return canceledError(what);
  if (abandoned.full()) return abandoned.refusal(what);
  // The shared state outlives whoever leaves first.
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool abandoned = false;  // the caller stopped waiting (time limit or cancel)
    std::optional<Result<T>> answer;
  };
  auto shared = std::make_shared<Shared>();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  try {
    std::thread([shared, &abandoned, work = std::move(work)] {
      Result<T> answer = work();
      std::lock_guard lock(shared->mu);
      shared->answer.emplace(std::move(answer));
      if (shared->abandoned) abandoned.finished();
      shared->cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return Error(what + ": " + e.what());
  }
  std::unique_lock lock(shared->mu);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    left = std::max(left, std::chrono::milliseconds::zero());
    if (shared->cv.wait_for(lock, canceled ? std::min(left, kCancelPoll) : left,
                            [&] { return shared->answer.has_value(); })) {
      return std::move(*shared->answer);
    }
    const bool stop = canceled && canceled();
    if (!stop && std::chrono::steady_clock::now() < deadline) continue;
    shared->abandoned = true;
    abandoned.add();
    if (stop) return canceledError(what);
    return Error(what + ": no answer after " + std::to_string(limit.count()) + " ms", ErrorKind::Timeout);
  }
}

}  // namespace ovk::platform
