#include "platform/net_wait.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ovk::platform {

namespace {

// Lookups given up on still run: each keeps a thread inside the system's
// resolver until its own time-outs end it (about half a minute with a dead
// DNS server). Past the cap a new lookup fails at once rather than pile up
// more.
std::atomic<int> abandonedLookups{0};
constexpr int kMaxAbandonedLookups = 8;

// The shared state outlives whoever leaves first.
struct Lookup {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting (time limit or cancel)
  LookupAnswer answer;
};

// Stops waiting for a lookup still running (its lock held).
void abandon(Lookup& l) {
  l.abandoned = true;
  ++abandonedLookups;
}

}  // namespace

Error canceledError(std::string_view what) { return Error(std::string(what) + ": dibatalkan.", ErrorKind::Canceled); }

Result<std::vector<IPAddress>> waitForLookup(const std::string& host, std::function<LookupAnswer()> lookup,
                                             std::chrono::milliseconds limit, const CancelCheck& canceled) {
  const std::string what = "lookup " + host;
  if (canceled && canceled()) return canceledError(what);
  if (abandonedLookups.load() >= kMaxAbandonedLookups) {
    return Error(what + ": earlier lookups still unanswered", ErrorKind::Timeout);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto shared = std::make_shared<Lookup>();
  std::thread([shared, lookup = std::move(lookup)] {
    LookupAnswer answer = lookup();
    std::lock_guard lock(shared->mu);
    shared->answer = std::move(answer);
    shared->done = true;
    if (shared->abandoned) --abandonedLookups;
    shared->cv.notify_all();
  }).detach();
  std::unique_lock lock(shared->mu);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (shared->cv.wait_for(lock, std::clamp(left, std::chrono::milliseconds::zero(), kCancelPoll),
                            [&] { return shared->done; })) {
      break;
    }
    if (canceled && canceled()) {
      abandon(*shared);
      return canceledError(what);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      abandon(*shared);
      return Error(what + ": no answer after " + std::to_string(limit.count()) + " ms", ErrorKind::Timeout);
    }
  }
  if (!shared->answer.failure.empty()) return Error(what + ": " + shared->answer.failure);
  std::vector<IPAddress> out;
  for (const auto& ip : shared->answer.addrs) {
    if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
  }
  return out;
}

}  // namespace ovk::platform
