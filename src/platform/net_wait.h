// What both socket layers share around the system's calls: a lookup that
// cannot be interrupted, waited for so that the caller may give up, and the
// words for a cancelled wait.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ip_address.h"
#include "common/result.h"
#include "platform/net.h"

namespace ovk::platform {

// How often a wait looks at its cancel check.
inline constexpr std::chrono::milliseconds kCancelPoll{50};

Error canceledError(std::string_view what);

// The system resolver's answer: the addresses in its order, or its reason
// for failing (non-empty).
struct LookupAnswer {
  std::vector<IPAddress> addrs;
  std::string failure;
};

// Runs lookup on a thread of its own and waits for it until limit has passed
// or canceled says stop; an abandoned lookup finishes by itself later.
// Addresses given twice are kept once.
Result<std::vector<IPAddress>> waitForLookup(const std::string& host, std::function<LookupAnswer()> lookup,
                                             std::chrono::milliseconds limit, const CancelCheck& canceled);

}  // namespace ovk::platform
