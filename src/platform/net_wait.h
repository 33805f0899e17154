// What both socket layers share around the system's calls: the lookup, which
// cannot be interrupted, waited for so that the caller may give up
// (resolveHost, in net_wait.cpp), and the wait for a connect to finish.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/ip_address.h"
#include "common/result.h"
#include "platform/net.h"
#include "platform/worker_wait.h"

namespace ovk::platform {

// The system resolver's answer: the addresses in its order, or its reason
// for failing (non-empty).
struct LookupAnswer {
  std::vector<IPAddress> addrs;
  std::string failure;
};

// The addresses of the system resolver's answer list (addrinfo, ADDRINFOW),
// in its order.
template <class AddrInfo>
std::vector<IPAddress> answerAddresses(const AddrInfo* list) {
  std::vector<IPAddress> out;
  for (const AddrInfo* p = list; p; p = p->ai_next) {
    if (auto ip = socketAddressIP(p->ai_family, p->ai_addr, p->ai_addrlen)) out.push_back(*ip);
  }
  return out;
}

// Each system's resolver call: every address of host, or the reason it
// failed. It may block for as long as the system likes (resolveHost waits
// for it with a limit).
LookupAnswer systemLookup(const std::string& host);

// "192.0.2.1:443", "[2001:db8::1]:443".
std::string hostPortText(const IPAddress& ip, std::uint16_t port);

// Waits for a connect begun without blocking until limit has passed (an
// ErrorKind::Timeout error, "i/o timeout") or canceled says stop. writable
// is the system's wait: up to the time given, true once the socket is
// writable (connected or failed), false when not yet, or the system's error.
Status waitForConnect(const std::string& what, std::chrono::milliseconds limit, const CancelCheck& canceled,
                      const std::function<Result<bool>(std::chrono::milliseconds)>& writable);

}  // namespace ovk::platform
