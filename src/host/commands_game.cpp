/*
 * Turns a gate id sent by the page into one of two fixed addresses and has the game service apply
 * it. The page picks a gate but cannot supply an address of its own.
 */
#include <string>

#include "common/json_decode.h"
#include "community/default_config.h"
#include "host/app.h"

namespace ovk::host {

namespace {

constexpr std::string_view kMsgBadGate = "Gerbang tidak valid";
constexpr std::string_view kMsgUnknownGate = "Gerbang tidak dikenal";

// The community's two game servers, fixed in the host whatever the remote
// configuration lists.
std::string gateAddress(std::string_view id) {
  if (id == "main") return community::gateMainAddress();
  if (id == "second") return community::gateSecondAddress();
  return {};
}

}  // namespace

Result<nlohmann::json> App::gateConnect(const Args& args) {
  std::string id;
  if (args.size() != 1 || !decodeJSON(args[0], id)) return Error(kMsgBadGate);
  std::string address = gateAddress(id);
  // gateAddress reports an unknown id as an empty string. Ids compare byte for byte, so "Main"
  // ends here.
  if (address.empty()) return Error(kMsgUnknownGate);
  auto applied = game_->ConnectToGate(address);
  if (!applied) return applied.error();
  return nlohmann::json{{"applied", *applied}};
}

}  // namespace ovk::host
