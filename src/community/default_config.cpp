/*
 * Turns the values of the build settings into the default configuration text and the two gate
 * addresses; both addresses use kGatePort, and the text takes them from the same functions other
 * callers use.
 */
#include "community/default_config.h"

#include <nlohmann/json.hpp>

#include "build_settings.h"

namespace ovk::community {

namespace sb = ovk::settings_build;

std::string gateMainAddress() { return std::string(sb::kGateMainHost) + ":" + std::to_string(kGatePort); }
std::string gateSecondAddress() { return std::string(sb::kGateSecondHost) + ":" + std::to_string(kGatePort); }

const std::string& defaultConfigBytes() {
  // Built on the first call and kept from then on, so the returned reference stays valid; C++ runs
  // this initialiser once even when several threads arrive together.
  static const std::string bytes = [] {
    nlohmann::ordered_json c;
    c["configUrl"] = sb::kConfigURL;
    c["serverName"] = "Orvanel Senmire";
    c["authUrl"] = sb::kAuthURL;
    c["gatesFromLocal"] = true;
    c["gates"] = nlohmann::ordered_json::array({
        {{"id", "main"}, {"name", "Orvanel"}, {"connect", gateMainAddress()}},
        {{"id", "second"}, {"name", "Jakarta"}, {"connect", gateSecondAddress()}},
    });
    c["discordInvite"] = sb::kDiscordInvite;
    c["cachePackage"] = {{"manifestUrl", ""}};
    c["links"] = {
        {"discord", sb::kLinkDiscord}, {"website", sb::kLinkWebsite}, {"tiktok", ""}, {"rules", ""}, {"store", ""}};
    c["news"] = nlohmann::ordered_json::array();
    return c.dump(2);
  }();
  return bytes;
}

}  // namespace ovk::community
