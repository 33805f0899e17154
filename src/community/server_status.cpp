/*
 * Judges the status document rule by rule and holds the NetworkService methods that fetch the
 * status and the Discord counts. A check returns a fault text, empty when the rule is met, and
 * serverStatusFault stops at the first fault. seedStatus and Status both apply these rules before
 * filling cached_, so it only holds documents that passed. Status works on cached_, nextAttempt_
 * and statusError_ under statusMu_, while DiscordStats keeps nothing and reads the loaded
 * configuration.
 */
#include "community/server_status.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "build_settings.h"
#include "common/json_decode.h"
#include "common/text.h"
#include "community/config_merge.h"
#include "community/get_json.h"
#include "community/network_service.h"

namespace ovk::community {

namespace {

constexpr std::uint64_t kMaxWhole = 9007199254740991ULL;
constexpr std::size_t kMaxGates = 20;
constexpr std::size_t kMaxProviders = 200;

// A null pointer means the key is absent; a key holding JSON null gives a pointer to that null.
// gateFault relies on this to tell a missing "ping_ms" from one not measured.
const nlohmann::json* member(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool isOneOf(const nlohmann::json* v, std::initializer_list<std::string_view> allowed) {
  if (!v || !v->is_string()) return false;
  const auto& s = v->get_ref<const std::string&>();
  for (auto a : allowed)
    if (s == a) return true;
  return false;
}

double asDouble(const nlohmann::json& v) { return v.get<double>(); }

using Fault = std::string;

Fault textFault(std::size_t max) {
  return "must be text of 1 to " + std::to_string(max) + " characters without CR, LF or NUL";
}

Fault gateFault(const nlohmann::json& g) {
  if (!g.is_object()) return "must be an object";
  auto id = member(g, "id");
  if (!id || !networkText(*id, 80)) return "\"id\" " + textFault(80);
  if (!isOneOf(member(g, "status"), {"ok", "warn", "bad", "none"}))
    return "\"status\" must be \"ok\", \"warn\", \"bad\" or \"none\"";
  auto ping = member(g, "ping_ms");
  if (!ping) return "\"ping_ms\" is missing (null when not measured)";
  if (ping->is_null()) return {};
  if (ping->is_number() && std::isfinite(asDouble(*ping)) && asDouble(*ping) >= 0) return {};
  return "\"ping_ms\" must be null or a finite number not below 0";
}

Fault providerFault(const nlohmann::json& p) {
  if (!p.is_object()) return "must be an object";
  auto id = member(p, "id");
  if (!id || !networkText(*id, 80)) return "\"id\" " + textFault(80);
  auto label = member(p, "label");
  if (!label || !networkText(*label, 120)) return "\"label\" " + textFault(120);
  if (!isOneOf(member(p, "saran"), {"utama", "jakarta"})) return "\"saran\" must be \"utama\" or \"jakarta\"";
  return {};
}

// A list of at most `max` entries, each judged by `entry`.
Fault listFault(const nlohmann::json& doc, const char* key, std::size_t max, Fault (*entry)(const nlohmann::json&)) {
  auto list = member(doc, key);
  const std::string name = "\"" + std::string(key) + "\"";
  // An empty list passes, a missing one does not.
  if (!list || !list->is_array()) return name + " must be a list";
  if (list->size() > max)
    return name + " has " + std::to_string(list->size()) + " entries, at most " + std::to_string(max) + " are allowed";
  // The index in the message counts from 0, so a fault in the third gate is reported as
  // "gates"[2].
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (auto f = entry((*list)[i]); !f.empty()) return name + "[" + std::to_string(i) + "]: " + f;
  }
  return {};
}

}  // namespace

bool wholeNumber(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= kMaxWhole;
  // Unsigned values also count as integers here but have returned above, so this branch sees
  // signed ones only.
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    return i >= 0 && static_cast<std::uint64_t>(i) <= kMaxWhole;
  }
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  // 5.0 counts as whole; 5.5 does not, since trunc gives 5. The limit converts to double without
  // rounding, as whole numbers up to 2^53 do.
  return std::isfinite(d) && d >= 0 && std::trunc(d) == d && d <= static_cast<double>(kMaxWhole);
}

bool validServerStatus(const nlohmann::json& doc) { return serverStatusFault(doc).empty(); }

std::string serverStatusFault(const nlohmann::json& doc) {
  if (!doc.is_object()) return "the document must be a JSON object";

  auto ts = member(doc, "ts");
  if (!ts || !ts->is_number() || !std::isfinite(asDouble(*ts)) || !(asDouble(*ts) > 0))
    return "\"ts\" must be a finite number above 0 (Unix seconds)";

  auto server = member(doc, "server");
  if (!server || !server->is_object()) return "\"server\" must be an object";
  auto online = member(*server, "online");
  if (!online || !online->is_boolean()) return "\"server\".\"online\" must be true or false";
  auto players = member(*server, "players");
  if (!players || !wholeNumber(*players)) return "\"server\".\"players\" must be a whole number";
  auto max = member(*server, "max");
  if (!max || !wholeNumber(*max)) return "\"server\".\"max\" must be a whole number";
  // Both values passed wholeNumber, so the doubles are exact and the comparison is too: 64 of 64
  // passes, 65 of 64 fails.
  if (asDouble(*players) > asDouble(*max)) return "\"server\".\"players\" must not be greater than \"max\"";

  if (auto f = listFault(doc, "gates", kMaxGates, gateFault); !f.empty()) return f;
  return listFault(doc, "providers", kMaxProviders, providerFault);
}

std::string statusURL() { return "https://" + std::string(settings_build::kStatusHost) + "/data/server.json"; }

std::string discordInviteURL(std::string_view code) {
  // Escaped as one path segment: only unreserved characters stay as they are.
  const std::string seg = percentEncode(code);
  return "https://" + std::string(settings_build::kDiscordAPIHost) + "/api/v10/invites/" + seg + "?with_counts=true";
}

// Called from the constructor, before any other thread can reach Status, so it takes no lock. A
// stored document that breaks a rule is ignored and cached_ stays empty.
void NetworkService::seedStatus() {
  nlohmann::json stored;
  if (store_->Get(settings::kServerStatus, stored) && validServerStatus(stored)) cached_ = std::move(stored);
  std::int64_t next = store_->Value(settings::kServerStatusNextAttempt);
  // A clock that was wrong (or a hand-edited file) must not silence the
  // status for longer than one interval.
  std::int64_t cap = nowMs() + kStatusIntervalMs;
  // With the clock at 1000000, a stored 9000000 is cut to 1060000 and 1020000 is kept; a time
  // already past lets the first Status call fetch at once.
  nextAttempt_ = next > cap ? cap : next;
}

// Reads the status fields without locking, so the caller must hold statusMu_. Data and error are
// independent: after a failed fetch the last good document is returned beside the error.
nlohmann::json NetworkService::statusResult() const {
  return {{"data", cached_ ? copyNetworkMap(*cached_) : nlohmann::json()},
          {"error", statusError_ ? nlohmann::json(*statusError_) : nlohmann::json()},
          {"nextPollAt", nextAttempt_}};
}

nlohmann::json NetworkService::Status() {
  // Held across the fetch: a second caller waits, then finds the new quiet
  // period and answers from memory.
  std::lock_guard lock(statusMu_);
  if (nowMs() < nextAttempt_) return statusResult();
  // Set before the fetch, so a failed attempt uses up the interval as well.
  nextAttempt_ = nowMs() + kStatusIntervalMs;
  // If the pause cannot be stored, nothing is fetched, since a restart would not know of the
  // request. The value in memory stays set, so the next try waits out the interval too.
  if (!store_->Set(settings::kServerStatusNextAttempt, nextAttempt_)) {
    statusError_ = std::string(kMsgStatusPauseNotStored);
    return statusResult();
  }

  auto doc = getJSON(statusURL(), kStatusDeadline);
  // A document that breaks a rule becomes an error, takes the failure path below and leaves
  // cached_ untouched.
  if (doc && !validServerStatus(*doc)) doc = Error(kMsgStatusFormat);
  if (!doc) {
    statusError_ = doc.error().timeout() ? std::string(kMsgStatusTimeout) : doc.error().message;
    return statusResult();
  }
  cached_ = std::move(*doc);
  statusError_.reset();
  // cached_ already holds the new document, so a failed write returns fresh data together with an
  // error.
  if (!store_->Set(settings::kServerStatus, *cached_)) statusError_ = std::string(kMsgStatusCopyNotStored);
  return statusResult();
}

Result<nlohmann::json> NetworkService::DiscordStats() {
  waitReady();
  std::string code;
  if (auto it = config_.find("discordInvite"); it != config_.end() && it->is_string()) code = it->get<std::string>();
  if (code.empty()) return nlohmann::json();
  if (!validInviteCode(code)) return Error(kMsgBadInvite);

  auto doc = getJSON(discordInviteURL(code), kDiscordDeadline);
  if (!doc) return doc.error();

  std::string name;
  if (auto g = doc->find("guild"); g != doc->end() && g->is_object()) {
    if (auto n = g->find("name"); n != g->end() && n->is_string()) name = n->get<std::string>();
  }
  // A count that is missing, negative or fractional becomes 0, and a missing guild name stays an
  // empty string, so the answer has its three keys whatever the document lacks.
  auto count = [&](const char* key) {
    auto it = doc->find(key);
    return (it != doc->end() && wholeNumber(*it)) ? *it : nlohmann::json(0);
  };
  return nlohmann::json{
      {"name", name}, {"members", count("approximate_member_count")}, {"online", count("approximate_presence_count")}};
}

}  // namespace ovk::community
