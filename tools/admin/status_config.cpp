/*
 * Turns the publisher's JSON configuration into a StatusConfig and a list of problems. One Reader
 * walks the document key by key; a faulty value adds a problem and the walk goes on to the next
 * key. Only when nothing was found is a sample document built from the result and put to the
 * launcher's own rules. The config can be partly filled when problems is not empty, so a caller
 * has to look at problems first.
 */
#include "status_config.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "community/config_merge.h"
#include "community/server_status.h"
#include "documents.h"
#include "net/url.h"

namespace ovk::admin {

namespace {

using nlohmann::json;
using Part = net::URL::Part;

std::string inQuotes(std::string_view key) { return "\"" + std::string(key) + "\""; }

std::string listOf(const std::set<std::string>& names) {
  std::string out;
  // A std::set is walked in sorted order, so {"id", "address"} reads as "address", "id" in a
  // message.
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + inQuotes(n);
  return out;
}

// Scheme, host and port, and nothing else: what the endpoint's own paths are
// put after.
bool onlyAuthority(const net::URL& url) {
  // Resolving "/" drops a path or query, so a URL that carries one differs from its own root. A
  // user part survives the resolving and has to be asked for separately.
  auto root = url.resolve("/");
  return !url.part(Part::User) && !url.part(Part::Fragment) && root && root->part(Part::Whole) == url.part(Part::Whole);
}

std::optional<std::uint16_t> portOf(const net::URL& url, Part which) {
  auto p = url.part(which);
  // Five digits are enough for 65535 and keep std::stoul far from overflow: "70000" passes here
  // and falls to the range check, "123456" is refused already.
  if (!p || p->empty() || p->size() > 5) return std::nullopt;
  unsigned long n = std::stoul(*p);
  if (n == 0 || n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

// "host:port" read by the project's URL parser, which knows "[v6]:port".
std::string gateAddressFault(const std::string& address, StatusGate& gate) {
  auto url = net::URL::parse("tcp://" + address);
  // The slash is looked for in the raw text because "host:30120/" equals its own root, and
  // onlyAuthority alone would let it through.
  if (!url || address.find('/') != std::string::npos || !onlyAuthority(*url)) return "must be HOST:PORT";
  // Asked before portOf, which gives nothing both for a missing port and for one out of range.
  if (!url->part(Part::Port)) return "has no port (write HOST:PORT, such as play.example.org:30120)";
  auto port = portOf(*url, Part::Port);
  if (!port) return "has a port outside 1 to 65535";
  std::string host = url->part(Part::Host).value_or("");
  // "[::1]" becomes "::1", the bare form that timeGate hands to parseIPAddress.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return "has no host";
  // The gate is written only after the last check, so a fault leaves its host and port untouched.
  gate.host = host;
  gate.port = *port;
  return {};
}

// Reads one document into the reading it was given, which must outlive it. gates() and providers()
// append to the config, so each reading needs a fresh Reader.
class Reader {
 public:
  explicit Reader(StatusConfigReading& out) : out_(out), c_(out.config) {}

  void read(const json& doc) {
    if (!doc.is_object()) return problem("", "must be one JSON object");
    static const std::set<std::string> kKeys = {"server", "max", "gates", "warnMs", "badMs", "providers"};
    for (const auto& [key, value] : doc.items()) {
      // An unknown key does not end the reading: "gate" written for "gates" is reported here, and
      // the missing "gates" again in gates().
      if (!kKeys.contains(key)) problem(inQuotes(key), "is not a key of the publisher's configuration (it reads " +
                                                         listOf(kKeys) + ")");
    }
    server(doc);
    if (auto it = doc.find("max"); it != doc.end()) {
      // The kind is tested first because get would throw on text and wrap a negative number. 2048
      // is accepted, 2049 is not; without the key, max stays empty.
      if (community::wholeNumber(*it) && it->get<std::uint64_t>() <= kSlotCeiling)
        c_.max = it->get<std::uint64_t>();
      else
        problem("\"max\"", "must be a whole number of player slots, at most " + std::to_string(kSlotCeiling));
    }
    thresholds(doc);
    gates(doc);
    providers(doc);
    // Faulty provider entries are kept in the config, so judging it after a problem could report
    // the same mistake a second time.
    if (out_.problems.empty()) wholeDocument();
  }

 private:
  void problem(const std::string& where, const std::string& what) {
    out_.problems.push_back(where.empty() ? what : where + " " + what);
  }

  // Each entry of a list that is an object with only the keys given; the
  // others are problems of their own.
  template <typename Visit>
  void eachEntry(const json& list, const char* name, const char* what, const std::set<std::string>& keys, Visit visit) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json& entry = list[i];
      const std::string where = inQuotes(name) + "[" + std::to_string(i) + "]";
      if (!entry.is_object()) {
        problem(where, "must be an object of " + listOf(keys));
        continue;
      }
      for (const auto& [key, value] : entry.items()) {
        if (!keys.contains(key)) problem(where, inQuotes(key) + " is not a key of " + what + " (" + listOf(keys) + ")");
      }
      // An entry with an unknown key is still visited, so its other mistakes are reported in the
      // same run.
      visit(entry, where);
    }
  }

  void server(const json& doc) {
    auto it = doc.find("server");
    if (it == doc.end() || !it->is_string()) return problem("\"server\"", "must be the game server's address, such as \"http://play.example.org:30120\"");
    c_.server = it->get<std::string>();
    auto url = net::URL::parse(c_.server);
    auto scheme = url ? url->part(Part::Scheme) : std::nullopt;
    if (!url || (scheme != "http" && scheme != "https"))
      return problem("\"server\"", inQuotes(c_.server) + " is not an http:// or https:// address");
    if (!onlyAuthority(*url))
      return problem("\"server\"", inQuotes(c_.server) + " must hold only scheme, host and port: the publisher asks its "
                                                       "/dynamic.json, /info.json and /players.json");
    if (!portOf(*url, Part::PortOrDefault)) return problem("\"server\"", inQuotes(c_.server) + " has a port outside 1 to 65535");
    // A path that starts with "/" replaces the whole path, so the endpoint gives the same three
    // URLs with or without a trailing slash.
    auto endpoint = [&](const char* path) { return url->resolve(path)->part(Part::Whole).value_or(""); };
    c_.dynamicURL = endpoint("/dynamic.json");
    c_.infoURL = endpoint("/info.json");
    c_.playersURL = endpoint("/players.json");
  }

  void thresholds(const json& doc) {
    // Stays true for an absent key, whose default then takes part in the comparison: "warnMs" of
    // 200 alone is refused against the default "badMs" of 150.
    bool ok = true;
    auto take = [&](const char* key, double& dest) {
      auto it = doc.find(key);
      if (it == doc.end()) return;
      // A NaN would pass the test against 0, hence the separate question for a finite number.
      if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0) {
        problem(inQuotes(key), "must be a number of milliseconds, not below 0");
        ok = false;
        return;
      }
      dest = it->get<double>();
    };
    take("warnMs", c_.warnMs);
    take("badMs", c_.badMs);
    // Equal limits are refused too, since gateState could then never answer "warn".
    if (ok && !(c_.warnMs < c_.badMs)) {
      problem("\"warnMs\" and \"badMs\"", "are out of order: \"warnMs\" (" + json(c_.warnMs).dump() +
                                              ") must be below \"badMs\" (" + json(c_.badMs).dump() + ")");
    }
  }

  void gates(const json& doc) {
    auto it = doc.find("gates");
    if (it == doc.end() || !it->is_array()) return problem("\"gates\"", "must be a list of {\"id\", \"address\"}");
    std::set<std::string> known;
    for (const auto& g : launcherGates()) known.insert(g["statusId"].get<std::string>());
    eachEntry(*it, "gates", "a gate", {"id", "address"}, [&](const json& g, const std::string& where) {
      StatusGate gate;
      // Holds the fault of a missing or non-text id until the id proves to be text. The address
      // has a fault of its own, so one entry can yield two problems.
      std::string idFault = "\"id\" must be text";
      if (auto id = g.find("id"); id != g.end() && id->is_string()) {
        gate.id = id->get<std::string>();
        idFault.clear();
        if (!known.contains(gate.id)) {
          idFault = "\"id\" " + inQuotes(gate.id) + " is not a gate the launcher shows (it shows " + listOf(known) + ")";
        } else if (std::any_of(c_.gates.begin(), c_.gates.end(), [&](const StatusGate& o) { return o.id == gate.id; })) {
          idFault = "\"id\" " + inQuotes(gate.id) + " is listed twice";
        }
      }
      std::string addressFault = "\"address\" must be text, HOST:PORT";
      if (auto address = g.find("address"); address != g.end() && address->is_string()) {
        gate.address = address->get<std::string>();
        auto fault = gateAddressFault(gate.address, gate);
        addressFault = fault.empty() ? "" : "\"address\" " + inQuotes(gate.address) + " " + fault;
      }
      for (const auto* fault : {&idFault, &addressFault}) {
        if (!fault->empty()) problem(where, *fault);
      }
      if (idFault.empty() && addressFault.empty()) c_.gates.push_back(std::move(gate));
    });
  }

  void providers(const json& doc) {
    auto it = doc.find("providers");
    if (it == doc.end()) return;
    if (!it->is_array()) return problem("\"providers\"", "must be a list of {\"id\", \"label\", \"saran\"}");
    // Taken from the raw document, not from the accepted gates: a gate refused for its address
    // still counts here, and the providers that name it get no needless problem.
    std::set<std::string> gateIds;
    if (auto g = doc.find("gates"); g != doc.end() && g->is_array()) {
      for (const auto& e : *g) {
        if (e.is_object() && e.contains("id") && e["id"].is_string()) gateIds.insert(e["id"].get<std::string>());
      }
    }
    eachEntry(*it, "providers", "a provider", {"id", "label", "saran"}, [&](const json& p, const std::string& where) {
      if (!p.contains("id") || !community::networkText(p["id"], 80))
        problem(where, "\"id\" must be text of 1 to 80 characters without CR, LF or NUL");
      if (!p.contains("label") || !community::networkText(p["label"], 120))
        problem(where, "\"label\" must be text of 1 to 120 characters without CR, LF or NUL");
      if (!p.contains("saran") || !p["saran"].is_string() || !gateIds.contains(p["saran"].get<std::string>())) {
        problem(where, "\"saran\" " + (p.contains("saran") ? p["saran"].dump() + " " : std::string()) +
                           "must be the id of one of \"gates\" (" + listOf(gateIds) + ")");
      }
      // Added even when faulty, with null for a missing key; wholeDocument() is skipped in that
      // case. Copying just these three keys keeps unknown ones out of the published document.
      c_.providers.push_back({{"id", p.value("id", json())}, {"label", p.value("label", json())},
                              {"saran", p.value("saran", json())}});
    });
  }

  // What the rounds will write, with every gate unmeasured, judged by the
  // launcher's own rules: limits the checks above do not know fail here.
  void wholeDocument() {
    // Mirrors the shape statusDocument writes, with an offline server, and 0 slots when "max" is
    // not configured.
    json probe = {{"ts", 1}, {"server", {{"online", false}, {"players", 0}, {"max", c_.max.value_or(0)}}},
                  {"gates", json::array()}, {"providers", c_.providers}};
    for (const auto& g : c_.gates) probe["gates"].push_back({{"id", g.id}, {"status", "none"}, {"ping_ms", nullptr}});
    if (auto fault = community::serverStatusFault(probe); !fault.empty())
      problem("", "the document would be refused by the launcher: " + fault);
  }

  StatusConfigReading& out_;
  StatusConfig& c_;
};

}  // namespace

StatusConfigReading readStatusConfig(const json& doc) {
  StatusConfigReading out;
  Reader(out).read(doc);
  return out;
}

}  // namespace ovk::admin
