#include "platform/net_wait.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ovk::platform {

Error canceledError(std::string_view what) { return Error(std::string(what) + ": dibatalkan.", ErrorKind::Canceled); }

Result<std::vector<net::IPAddress>> waitForLookup(const std::string& host, std::function<LookupAnswer()> lookup,
                                                  const CancelCheck& canceled) {
  const std::string what = "lookup " + host;
  if (canceled && canceled()) return canceledError(what);
  // The shared state outlives whoever leaves first.
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    LookupAnswer answer;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, lookup = std::move(lookup)] {
    LookupAnswer answer = lookup();
    std::lock_guard lock(shared->mu);
    shared->answer = std::move(answer);
    shared->done = true;
    shared->cv.notify_all();
  }).detach();
  std::unique_lock lock(shared->mu);
  while (!shared->cv.wait_for(lock, kCancelPoll, [&] { return shared->done; })) {
    if (canceled && canceled()) return canceledError(what);
  }
  if (!shared->answer.failure.empty()) return Error(what + ": " + shared->answer.failure);
  std::vector<net::IPAddress> out;
  for (const auto& ip : shared->answer.addrs) {
    if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
  }
  return out;
}

}  // namespace ovk::platform
