#include "platform/net_wait.h"

#include <algorithm>

namespace ovk::platform {

namespace {

// Lookups given up on still run: each keeps a thread inside the system's
// resolver until its own time-outs end it (about half a minute with a dead
// DNS server).
AbandonedWorkers abandonedLookups{8, "lookups"};

}  // namespace

// The system's lookup cannot be interrupted; the wait for it can.
Result<std::vector<IPAddress>> resolveHost(const std::string& host, std::chrono::milliseconds limit,
                                           const CancelCheck& canceled) {
  const std::string what = "lookup " + host;
  auto answer = waitForWorker<LookupAnswer>(what, abandonedLookups, limit, canceled,
                                            [host] { return Result<LookupAnswer>(systemLookup(host)); });
  if (!answer) return answer.error();
  if (!answer->failure.empty()) return Error(what + ": " + answer->failure);
  std::vector<IPAddress> out;
  for (const auto& ip : answer->addrs) {
    if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
  }
  return out;
}

std::string hostPortText(const IPAddress& ip, std::uint16_t port) {
  return ip.v6 ? "[" + ip.text() + "]:" + std::to_string(port) : ip.text() + ":" + std::to_string(port);
}

Status waitForConnect(const std::string& what, std::chrono::milliseconds limit, const CancelCheck& canceled,
                      const std::function<Result<bool>(std::chrono::milliseconds)>& writable) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (canceled && canceled()) return canceledError(what);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return Error(what + ": i/o timeout", ErrorKind::Timeout);
    auto ready = writable(std::min(left, kCancelPoll));
    if (!ready) return ready.error();
    if (*ready) return {};
  }
}

}  // namespace ovk::platform
