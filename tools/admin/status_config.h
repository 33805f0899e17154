// The publisher's CONFIG: which game server to ask, which gates to time and
// the providers to publish, each judged before the first round so that an
// admin sees every mistake at once.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovk::admin {

// The most player slots a FiveM server can have (its own ceiling for
// sv_maxclients); a count past it is a faulty answer, never a crowd.
inline constexpr std::uint64_t kSlotCeiling = 2048;

struct StatusGate {
  std::string id;       // the gate's id in the document, one the launcher shows
  std::string address;  // as written: "host:port"
  std::string host;     // without brackets
  std::uint16_t port = 0;
};

struct StatusConfig {
  std::string server;  // the game server's HTTP endpoint as written
  std::string dynamicURL, infoURL, playersURL;
  std::optional<std::uint64_t> max;  // at most kSlotCeiling
  std::vector<StatusGate> gates;
  double warnMs = 80;
  double badMs = 150;
  nlohmann::json providers = nlohmann::json::array();  // entries of "id", "label", "saran" only
};

struct StatusConfigReading {
  StatusConfig config;
  std::vector<std::string> problems;  // every one found, in document order; empty when usable
};

StatusConfigReading readStatusConfig(const nlohmann::json& doc);

}  // namespace ovk::admin
