/*
 * Lays the acceptable parts of a remote configuration over a base one, key by key.
 * mergeNetworkConfig walks a fixed table that pairs a key with its rule; a rule returns an empty
 * Fault to accept the value, or the reason that ends up in the matching step. A rejected or absent
 * key leaves the base's value in place, so one bad key does not stop the others. The text and
 * invite checks are also callable on their own.
 */
#include "community/config_merge.h"

#include <re2/re2.h>

#include "community/valid_https.h"

namespace ovk::community {

namespace {

constexpr std::size_t kMaxServerName = 60;
constexpr std::size_t kMaxLinks = 20;
constexpr std::size_t kMaxNews = 20;

const RE2& inviteRE() {
  static const RE2 re("^[A-Za-z0-9-]{1,32}$");
  return re;
}

const RE2& linkKeyRE() {
  static const RE2 re("^[a-z][a-z0-9_-]{0,31}$");
  return re;
}

// Each rule answers why a value fails it, or nothing when the value is valid.
using Fault = std::string;

std::string textRule(std::size_t max) {
  return "must be text of 1 to " + std::to_string(max) + " characters without CR, LF or NUL";
}

// An empty string passes, so the remote side can blank an address the base has set; null or a
// missing value does not count as empty.
bool emptyOrPublicHTTPS(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.empty() || validNetworkHTTPS(s);
}

Fault serverNameFault(const nlohmann::json& v) {
  return networkText(v, kMaxServerName) ? Fault() : textRule(kMaxServerName);
}

Fault inviteFault(const nlohmann::json& v) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty() || validInviteCode(s)) return {};
  }
  return "must be empty or match ^[A-Za-z0-9-]{1,32}$";
}

Fault cachePackageFault(const nlohmann::json& v) {
  if (!v.is_object()) return "must be an object";
  auto it = v.find("manifestUrl");
  if (it == v.end()) return "\"manifestUrl\" is missing";
  if (!emptyOrPublicHTTPS(*it)) return "\"manifestUrl\" must be empty or a public HTTPS address";
  return {};
}

// The first bad key or address fails the whole object, good links included. An empty object
// passes, and then replaces the base's links.
Fault linksFault(const nlohmann::json& v) {
  if (!v.is_object()) return "must be an object";
  if (v.size() > kMaxLinks) return "has " + std::to_string(v.size()) + " keys, at most 20 are allowed";
  for (const auto& [key, value] : v.items()) {
    if (!RE2::FullMatch(key, linkKeyRE())) return "key \"" + key + "\" must match ^[a-z][a-z0-9_-]{0,31}$";
    if (!emptyOrPublicHTTPS(value)) return "\"" + key + "\" must be empty or a public HTTPS address";
  }
  return {};
}

// A missing field and a malformed one get the same reason, since both fail the text rule.
Fault newsEntryFault(const nlohmann::json& e) {
  if (!e.is_object()) return "must be an object";
  static const std::pair<const char*, std::size_t> kFields[] = {{"day", 4}, {"month", 12}, {"title", 80}, {"body", 300}};
  for (const auto& [name, max] : kFields) {
    auto it = e.find(name);
    if (it == e.end() || !networkText(*it, max)) return "\"" + std::string(name) + "\" " + textRule(max);
  }
  return {};
}

// Entries count from 0: a third entry without a title gives "entry 2: "title" must be text of 1 to
// 80 characters without CR, LF or NUL".
Fault newsFault(const nlohmann::json& v) {
  if (!v.is_array()) return "must be a list";
  if (v.size() > kMaxNews) return "has " + std::to_string(v.size()) + " entries, at most 20 are allowed";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (auto f = newsEntryFault(v[i]); !f.empty()) return "entry " + std::to_string(i) + ": " + f;
  }
  return {};
}

}  // namespace

bool validInviteCode(std::string_view code) {
  return RE2::FullMatch(re2::StringPiece(code.data(), code.size()), inviteRE());
}

bool networkText(const nlohmann::json& value, std::size_t maxChars) {
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  std::size_t chars = 0;
  for (unsigned char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
    // For example "é" is the bytes C3 A9: C3 counts, A9 masks to 0x80 and does not, so the length
    // is 1.
    if ((c & 0xC0) != 0x80) ++chars;  // continuation bytes belong to the code point before
  }
  return chars >= 1 && chars <= maxChars;
}

nlohmann::json copyNetworkMap(const nlohmann::json& object) { return object; }

MergeResult mergeNetworkConfig(const nlohmann::json& base, const nlohmann::json& remote) {
  using Rule = Fault (*)(const nlohmann::json&);
  // The order here is the order of steps and skipped.
  static const std::pair<const char*, Rule> kRules[] = {
      {"serverName", serverNameFault},
      {"discordInvite", inviteFault},
      {"cachePackage", cachePackageFault},
      {"links", linksFault},
      {"news", newsFault},
  };
  MergeResult out{copyNetworkMap(base), {}};
  // Assigning by key below throws on a base that is, say, a list or a string.
  if (!out.merged.is_object()) out.merged = nlohmann::json::object();
  if (!remote.is_object()) return out;
  for (const auto& [key, rule] : kRules) {
    // A key present with null is not absent: it goes to its rule, which rejects it.
    auto it = remote.find(key);
    if (it == remote.end()) {
      out.steps.push_back({key, MergeStep::Outcome::Absent, {}});
      continue;
    }
    if (auto fault = rule(*it); fault.empty()) {
      // Replaces the value whole: base links missing from the remote's "links" are gone.
      out.merged[key] = *it;
      out.steps.push_back({key, MergeStep::Outcome::Taken, {}});
    } else {
      out.skipped.emplace_back(key);
      out.steps.push_back({key, MergeStep::Outcome::Skipped, std::move(fault)});
    }
  }
  return out;
}

}  // namespace ovk::community
