// ovk-admin check-status: a status document as the launcher reads it, and
// what the home screen shows for each gate.
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>

#include "community/config_merge.h"
#include "community/default_config.h"
#include "community/get_json.h"
#include "community/network_service.h"
#include "community/server_status.h"
#include "common/json_decode.h"
#include "documents.h"
#include "verbs.h"

namespace ovk::admin {

namespace cm = community;

const VerbSyntax kCheckStatusSpec{
    "check-status",
    "FILE",
    "Reads a server status document as the launcher reads the one at its status\n"
    "address (one JSON object of at most 1048576 bytes), checks every rule the\n"
    "launcher applies, and prints what the home screen shows for each gate:\n"
    "state, ping and players, judged at the current time (data older than\n"
    "180 seconds is shown as late).\n\n"
    "Exit status: 0 accepted, 1 refused, 2 usage error.\n",
    1,
    {},
    {}};

namespace {

// The badge texts of the home screen.
std::string stateLabel(const nlohmann::json* entry) {
  // A gate without an entry gets "none", which matches no case below and ends as "Tidak ada data",
  // as does any status other than the three named.
  const std::string status = entry ? (*entry)["status"].get<std::string>() : "none";
  if (status == "ok") return "Normal";
  if (status == "warn") return "Terganggu";
  if (status == "bad") return "Gangguan";
  return "Tidak ada data";
}

// Numbers as the page prints them: a whole float without its ".0".
std::string number(const nlohmann::json& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Below 2^53 a double holds each whole number exactly, so the cast loses nothing: 12.0 prints
    // as 12, while 12.5 and larger values go through dump().
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) return std::to_string(static_cast<long long>(d));
  }
  return v.dump();
}

// The result points into doc, which must outlive it. With duplicate ids the first entry wins; null
// means no entry has that id.
const nlohmann::json* gateEntry(const nlohmann::json& doc, const std::string& statusId) {
  for (const auto& g : doc["gates"]) {
    if (g["id"] == statusId) return &g;
  }
  return nullptr;
}

}  // namespace

int runCheckStatus(const Args& args) {
  const std::string& file = args.positional[0];
  auto doc = readCommunityDocument(file, "");
  if (!doc) return kExitRefused;
  // This has to come before the reads below: they take fields by name and type without testing
  // them, and get<>() throws on a value of the wrong type.
  if (auto fault = cm::serverStatusFault(*doc); !fault.empty()) {
    complain(file, fault + "; the whole document is refused" + launcherSays(cm::kMsgStatusFormat));
    return kExitRefused;
  }

  const double ts = (*doc)["ts"].get<double>();
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Whole seconds are compared and exactly 180 is still fresh: with ts 1000, a clock at 1180.9
  // gives 180 and is not stale, while 1181 gives 181 and is. A ts in the future gives a negative
  // age, so it is not stale either.
  const bool stale = std::floor(now) - ts > 180;
  const std::string late = stale ? " (terakhir)" : "";
  const auto& server = (*doc)["server"];
  std::cout << "server: " << (server["online"].get<bool>() ? "online" : "offline") << ", "
            << number(server["players"]) << "/" << number(server["max"]) << " players\n";
  if (stale) {
    std::cout << "data from " << static_cast<long long>(std::floor(now) - ts)
              << " s ago: older than 180 s, so the page shows it as late (\"Data tertunda\")\n";
  }

  // The document is matched to the launcher's gates by their status ids.
  const auto gates = launcherGates();
  // Names by status id, used after the gate lines to find entries that no gate shows and to turn a
  // provider's "saran" into a gate name.
  std::map<std::string, std::string> gateNames;
  for (const auto& gate : gates) gateNames[gate["statusId"].get<std::string>()] = gate["name"].get<std::string>();
  for (const auto& gate : gates) {
    const std::string statusId = gate["statusId"].get<std::string>();
    const nlohmann::json* entry = gateEntry(*doc, statusId);
    // Stale data overrides the badge of each gate, even one without an entry. Ping and players are
    // still printed, with the late suffix.
    const std::string badge = stale ? "Data tertunda" : stateLabel(entry);
    // The dash stays when the gate has no entry or its "ping_ms" is null.
    std::string ping = "–";
    if (entry && !(*entry)["ping_ms"].is_null()) ping = number((*entry)["ping_ms"]) + " ms" + late;
    // The player counts are the server's, so each gate line repeats the same numbers.
    std::cout << "gate " << gate["name"].get<std::string>() << " (" << statusId << "): " << badge << ", ping " << ping
              << ", players " << number(server["players"]) << "/" << number(server["max"]) << late << "\n";
    // A missing entry is only noted; the exit status stays 0.
    if (!entry) std::cout << "  no entry with \"id\" \"" << statusId << "\" in \"gates\"\n";
  }
  for (const auto& g : (*doc)["gates"]) {
    const std::string id = g["id"].get<std::string>();
    if (!gateNames.contains(id)) std::cout << "gate entry \"" << id << "\" is shown by no gate of the launcher\n";
  }
  for (const auto& p : (*doc)["providers"]) {
    const std::string saran = p["saran"].get<std::string>();
    std::cout << "provider " << p["label"].get<std::string>() << " → "
              << (gateNames.contains(saran) ? gateNames[saran] : saran) << "\n";
  }
  return kExitOK;
}

}  // namespace ovk::admin
