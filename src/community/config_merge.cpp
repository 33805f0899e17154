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

bool emptyOrPublicHTTPS(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.empty() || validNetworkHTTPS(s);
}

bool validServerName(const nlohmann::json& v) { return networkText(v, kMaxServerName); }

bool validInvite(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.empty() || validInviteCode(s);
}

bool validCachePackage(const nlohmann::json& v) {
  if (!v.is_object()) return false;
  auto it = v.find("manifestUrl");
  return it != v.end() && emptyOrPublicHTTPS(*it);
}

bool validLinks(const nlohmann::json& v) {
  if (!v.is_object() || v.size() > kMaxLinks) return false;
  for (const auto& [key, value] : v.items()) {
    if (!RE2::FullMatch(key, linkKeyRE()) || !emptyOrPublicHTTPS(value)) return false;
  }
  return true;
}

bool validNewsEntry(const nlohmann::json& e) {
  if (!e.is_object()) return false;
  auto field = [&](const char* name, std::size_t max) {
    auto it = e.find(name);
    return it != e.end() && networkText(*it, max);
  };
  return field("day", 4) && field("month", 12) && field("title", 80) && field("body", 300);
}

bool validNews(const nlohmann::json& v) {
  if (!v.is_array() || v.size() > kMaxNews) return false;
  for (const auto& e : v) {
    if (!validNewsEntry(e)) return false;
  }
  return true;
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
    if ((c & 0xC0) != 0x80) ++chars;  // continuation bytes belong to the code point before
  }
  return chars >= 1 && chars <= maxChars;
}

nlohmann::json copyNetworkMap(const nlohmann::json& object) { return object; }

MergeResult mergeNetworkConfig(const nlohmann::json& base, const nlohmann::json& remote) {
  using Rule = bool (*)(const nlohmann::json&);
  static const std::pair<const char*, Rule> kRules[] = {
      {"serverName", validServerName},
      {"discordInvite", validInvite},
      {"cachePackage", validCachePackage},
      {"links", validLinks},
      {"news", validNews},
  };
  MergeResult out{copyNetworkMap(base), {}};
  if (!out.merged.is_object()) out.merged = nlohmann::json::object();
  if (!remote.is_object()) return out;
  for (const auto& [key, rule] : kRules) {
    auto it = remote.find(key);
    if (it == remote.end()) continue;
    if (rule(*it)) {
      out.merged[key] = *it;
    } else {
      out.skipped.emplace_back(key);
    }
  }
  return out;
}

}  // namespace ovk::community
