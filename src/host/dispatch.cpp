#include <string_view>

#include "host/app.h"

namespace ovk::host {

Result<nlohmann::json> App::dispatch(std::string_view name, const Args& args) {
  // Names compare byte for byte. Commands whose services are not part of
  // this build yet fall through to "Operasi tidak dikenal".
  if (name == "config") return configView(args);
  if (name == "link:open") return linkOpen(args);
  if (name == "discord:stats") return discordStats(args);
  if (name == "server:status") return serverStatus(args);
  if (name == "prefs:music") return prefsMusic(args);
  if (name == "prefs:setMusic") return prefsSetMusic(args);
  if (name == "win:close") return winClose(args);
  if (name == "win:minimize") return winMinimize(args);
  if (name == "clipboard:read") return clipboardRead(args);
  if (name == "clipboard:write") return clipboardWrite(args);
  if (name == "gate:connect") return gateConnect(args);
  if (name == "security:check") return securityCheck(args);
  if (name.starts_with("fivem:") || name.starts_with("gta:")) return game_->Call(name, args);
  if (name.starts_with("cache:") || name.starts_with("clean:") || name.starts_with("crash:"))
    return cache_->Call(name, args);
  return Error(std::string(kMsgUnknown));
}

}  // namespace ovk::host
