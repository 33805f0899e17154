/*
 * Gathers the readings of a round and formats them, keeping no state between calls. Failure comes
 * back as a value: an offline reading with its reasons, or an empty optional for a gate. The warn
 * and bad limits play no part in the timing; they are applied only when statusDocument passes each
 * ping through gateState.
 */
#include "status_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/json_decode.h"
#include "community/server_status.h"
#include "common/ip_address.h"
#include "platform/net.h"

namespace ovk::admin {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

Result<json> fetchJSON(net::HTTPClient& client, const std::string& url, const CancelToken& cancel) {
  net::Request req;
  req.url = url;
  req.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
  req.deadline = kServerRequestDeadline;
  // One byte more than allowed may arrive, so that a body of exactly 1048576 bytes passes and a
  // longer one is told apart by the size check below.
  req.maxBody = kServerBodyLimit + 1;
  auto resp = client.get(cancel, req);
  if (!resp) return resp.error();
  const std::string prefix = "GET \"" + url + "\": ";
  if (resp->status != 200) return Error(prefix + "HTTP " + std::to_string(resp->status));
  auto body = net::readBody(*resp->body, kServerBodyLimit + 1);
  if (!body) return body.error();
  if (body->size() > kServerBodyLimit) return Error(prefix + "the answer is larger than 1 MiB");
  json doc;
  if (!parseJSON(*body, doc)) return Error(prefix + "the answer is not JSON");
  return doc;
}

// A count as the game server writes it: a whole number, or (for its
// convars) the digits of one in a string.
std::optional<std::uint64_t> countOf(const json* v) {
  if (!v) return std::nullopt;
  if (community::wholeNumber(*v)) return v->get<std::uint64_t>();
  if (!v->is_string()) return std::nullopt;
  const auto& s = v->get_ref<const std::string&>();
  // The empty string needs its own test, as all_of holds for it and std::stoull would throw.
  // Fifteen digits cannot overflow 64 bits; "48" gives 48, "-1" and " 48" give nothing.
  if (s.empty() || s.size() > 15 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(s);
}

// The pointer leads into obj and is good only while obj lives. Null stands for a missing key,
// which countOf accepts.
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

ServerReading probeServer(net::HTTPClient& client, const StatusConfig& config, const CancelToken& cancel) {
  ServerReading r;
  auto dynamic = fetchJSON(client, config.dynamicURL, cancel);
  if (dynamic) {
    auto players = countOf(member(*dynamic, "clients"));
    auto max = countOf(member(*dynamic, "sv_maxclients"));
    if (players && max) {
      r.online = true;
      r.players = *players;
      r.max = *max;
      return r;
    }
    r.why = "GET \"" + config.dynamicURL + "\": no \"clients\" and \"sv_maxclients\" counts";
  } else {
    r.why = dynamic.error().message;
  }
  if (cancel.canceled()) return r;

  auto info = fetchJSON(client, config.infoURL, cancel);
  std::optional<std::uint64_t> max;
  if (info) {
    // The key has a capital C here, unlike "sv_maxclients" above, and lookups are case-sensitive.
    max = countOf(member(*info, "vars") ? member(*member(*info, "vars"), "sv_maxClients") : nullptr);
    if (!max) r.why += "; GET \"" + config.infoURL + "\": no \"vars\".\"sv_maxClients\" count";
  } else {
    r.why += "; " + info.error().message;
  }
  // Without a slot count the reading cannot become online, so the player list is not asked for.
  if (!max || cancel.canceled()) return r;
  auto players = fetchJSON(client, config.playersURL, cancel);
  if (!players || !players->is_array()) {
    r.why += "; " + (players ? "GET \"" + config.playersURL + "\": not a list of players" : players.error().message);
    return r;
  }
  r.online = true;
  r.players = players->size();
  r.max = *max;
  // The fallback succeeded, so the reason left by the first request no longer applies.
  r.why.clear();
  return r;
}

std::optional<std::int64_t> timeGate(const StatusGate& gate, const CancelToken& cancel) {
  auto canceled = [&] { return cancel.canceled(); };
  std::vector<IPAddress> addresses;
  if (auto ip = parseIPAddress(gate.host)) {
    addresses.push_back(*ip);
  } else {
    // Resolved once before the tries, so the name lookup is not part of any measured time.
    auto found = platform::resolveHost(gate.host, kGateConnectLimit, canceled);
    if (!found) return std::nullopt;
    addresses = std::move(*found);
  }
  // Infinity sorts last: 20, failed, 35 gives a median of 35, while 20 and two failures give
  // infinity and so no ping.
  constexpr double kFailed = std::numeric_limits<double>::infinity();
  std::vector<double> times;
  for (int i = 0; i < kGateTries && !canceled(); ++i) {
    double took = kFailed;
    // One limit covers all addresses of a try, so a host with many addresses cannot stretch it.
    const auto until = Clock::now() + kGateConnectLimit;
    for (const auto& ip : addresses) {
      // Restarted for each address: if the first fails after a second and the next connects in 40
      // ms, the try counts as 40.
      const auto start = Clock::now();
      if (start >= until) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - start);
      // The cast rounds down, so a remainder under a millisecond would become 0 without this
      // minimum.
      auto socket = platform::dialTCP(ip, gate.port, std::max(left, std::chrono::milliseconds(1)), canceled);
      if (socket) {
        took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    }
    times.push_back(took);
  }
  // Falls short only when canceled between tries; a median of fewer tries is not reported.
  if (times.size() < static_cast<std::size_t>(kGateTries)) return std::nullopt;
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  if (median == kFailed) return std::nullopt;
  return std::llround(median);
}

std::string gateState(std::optional<std::int64_t> pingMs, double warnMs, double badMs) {
  if (!pingMs) return "none";
  const auto ms = static_cast<double>(*pingMs);
  // The ping is already rounded: with limits 80 and 150, 79.6 ms arrives as 80 and is "warn", and
  // 150 is "bad".
  if (ms < warnMs) return "ok";
  if (ms < badMs) return "warn";
  return "bad";
}

std::string statusDocument(std::int64_t ts, const ServerReading& server, const std::vector<GateReading>& gates,
                           const StatusConfig& config) {
  // ordered_json keeps the keys in the order they are added here.
  nlohmann::ordered_json doc;
  doc["ts"] = ts;
  doc["server"] = {{"online", server.online}, {"players", server.players}, {"max", server.max}};
  doc["gates"] = nlohmann::ordered_json::array();
  for (const auto& g : gates) {
    nlohmann::ordered_json entry;
    entry["id"] = g.id;
    entry["status"] = gateState(g.pingMs, config.warnMs, config.badMs);
    entry["ping_ms"] = g.pingMs ? nlohmann::ordered_json(*g.pingMs) : nlohmann::ordered_json(nullptr);
    doc["gates"].push_back(std::move(entry));
  }
  doc["providers"] = nlohmann::ordered_json::array();
  for (const auto& p : config.providers) {
    nlohmann::ordered_json entry;
    // Reading a missing key of a const json is undefined, so each provider must hold all three
    // keys, as Reader leaves them.
    entry["id"] = p["id"];
    entry["label"] = p["label"];
    entry["saran"] = p["saran"];
    doc["providers"].push_back(std::move(entry));
  }
  return doc.dump(2) + "\n";
}

}  // namespace ovk::admin
