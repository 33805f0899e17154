// Validation and merging of the remote launcher configuration over the
// embedded default.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk::community {

// A string of 1..maxChars Unicode code points without CR, LF or NUL.
bool networkText(const nlohmann::json& value, std::size_t maxChars);

// Deep copy; every object the service hands out is one, so callers may
// change what they receive.
nlohmann::json copyNetworkMap(const nlohmann::json& object);

// What the merge did with one of the keys it visits, in merge order. The
// reason (English, for the admin tool) names the rule a skipped key failed.
struct MergeStep {
  enum class Outcome { Absent, Taken, Skipped };
  std::string key;
  Outcome outcome = Outcome::Absent;
  std::string reason;
};

struct MergeResult {
  nlohmann::json merged;
  std::vector<std::string> skipped;  // remote keys that failed validation, in merge order
  std::vector<MergeStep> steps;      // every visited key, in merge order
};

// Takes the valid ones of "serverName", "discordInvite", "cachePackage",
// "links" and "news" from remote, each whole; every other key stays the base's.
MergeResult mergeNetworkConfig(const nlohmann::json& base, const nlohmann::json& remote);

// The invite code rule shared by the merge and the Discord query.
bool validInviteCode(std::string_view code);

}  // namespace ovk::community
