// One round of the status publisher: the game server asked over its HTTP
// endpoint, each gate timed by TCP connects, and the status document built
// from what was found.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/cancel.h"
#include "net/http.h"
#include "status_config.h"

namespace ovk::admin {

inline constexpr std::chrono::seconds kServerRequestDeadline{5};
inline constexpr std::size_t kServerBodyLimit = 1048576;
inline constexpr int kGateTries = 3;
inline constexpr std::chrono::seconds kGateConnectLimit{3};

struct ServerReading {
  bool online = false;
  std::uint64_t players = 0;
  std::uint64_t max = 0;
  std::string why;  // when offline: what each request answered
};

// /dynamic.json, else /info.json with the length of /players.json.
ServerReading probeServer(net::HTTPClient& client, const StatusConfig& config, const CancelToken& cancel);

// The median of kGateTries connect times in whole milliseconds; a failed try
// counts as slower than any answer, so nothing when two or more fail.
std::optional<std::int64_t> timeGate(const StatusGate& gate, const CancelToken& cancel);

// "ok" below warnMs, "warn" below badMs, else "bad"; "none" when unreachable.
std::string gateState(std::optional<std::int64_t> pingMs, double warnMs, double badMs);

struct GateReading {
  std::string id;
  std::optional<std::int64_t> pingMs;
};

// The document's text (a JSON object and a final newline), with max already
// chosen by the caller.
std::string statusDocument(std::int64_t ts, const ServerReading& server, const std::vector<GateReading>& gates,
                           const StatusConfig& config);

}  // namespace ovk::admin
