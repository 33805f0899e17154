// What both socket layers share around the system's calls: a lookup that
// cannot be interrupted, waited for so that the caller may give up, and the
// words for a cancelled wait.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "net/ip_address.h"
#include "platform/net.h"

namespace ovk::platform {

// How often a wait looks at its cancel check.
inline constexpr std::chrono::milliseconds kCancelPoll{50};

Error canceledError(std::string_view what);

// The system resolver's answer: the addresses in its order, or its reason
// for failing (non-empty).
struct LookupAnswer {
  std::vector<net::IPAddress> addrs;
  std::string failure;
};

// Runs lookup on a thread of its own and waits for it unless canceled says
// stop; an abandoned lookup finishes by itself later. Addresses given twice
// are kept once.
Result<std::vector<net::IPAddress>> waitForLookup(const std::string& host, std::function<LookupAnswer()> lookup,
                                                  const CancelCheck& canceled);

}  // namespace ovk::platform
