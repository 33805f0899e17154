/*
 * Answers the page's configuration, link, Discord and server status calls from the network
 * service. A link is opened by key: the page names an entry and the address comes from the
 * configuration.
 */
#include "build_settings.h"
#include "common/json_decode.h"
#include "community/valid_https.h"
#include "host/app.h"

namespace ovk::host {

namespace {
constexpr std::string_view kMsgBadLink = "Link tidak valid";
constexpr std::string_view kMsgLinkRefused = "Link tidak diizinkan";
}  // namespace

Result<nlohmann::json> App::configView(const Args&) {
  nlohmann::json view = network_->Config();
  // Replaces a version the configuration may itself carry.
  view["version"] = settings_build::kVersion;
  return view;
}

Result<nlohmann::json> App::linkOpen(const Args& args) {
  std::string key;
  if (args.size() != 1 || !decodeJSON(args[0], key)) return Error(kMsgBadLink);
  nlohmann::json raw = network_->RawConfig();
  std::string link;
  // A missing links object, an unknown key or a value that is no string leaves link empty, and
  // that goes through the same check as a found address.
  if (auto links = raw.find("links"); links != raw.end() && links->is_object()) {
    if (auto it = links->find(key); it != links->end() && it->is_string()) link = it->get<std::string>();
  }
  if (!community::openableLink(link)) return Error(kMsgLinkRefused);
  if (auto st = ctx_->openURL(link); !st) return st.error();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> App::discordStats(const Args&) { return network_->DiscordStats(); }

Result<nlohmann::json> App::serverStatus(const Args&) { return network_->Status(); }

}  // namespace ovk::host
