/*
 * Routes a page call by its name. App's own table is searched first; failing that, the prefix
 * selects the game, cache or crash service, which receives the full name and the arguments
 * unchanged. A name that fits neither gets the unknown-command error.
 */
#include <array>
#include <string_view>

#include "host/app.h"

namespace ovk::host {

std::span<const Command<App>> App::commands() {
  // App itself takes no lock: the services guard their own state.
  static constexpr std::array<Command<App>, 11> kTable = {{
      {"config", [](App& a, const Args& x) { return a.configView(x); }, false},
      {"link:open", [](App& a, const Args& x) { return a.linkOpen(x); }, false},
      {"discord:stats", [](App& a, const Args& x) { return a.discordStats(x); }, false},
      {"server:status", [](App& a, const Args& x) { return a.serverStatus(x); }, false},
      {"prefs:music", [](App& a, const Args& x) { return a.prefsMusic(x); }, false},
      {"prefs:setMusic", [](App& a, const Args& x) { return a.prefsSetMusic(x); }, false},
      {"win:close", [](App& a, const Args& x) { return a.winClose(x); }, false},
      {"win:minimize", [](App& a, const Args& x) { return a.winMinimize(x); }, false},
      {"clipboard:read", [](App& a, const Args& x) { return a.clipboardRead(x); }, false},
      {"clipboard:write", [](App& a, const Args& x) { return a.clipboardWrite(x); }, false},
      {"gate:connect", [](App& a, const Args& x) { return a.gateConnect(x); }, false},
  }};
  static_assert(commandNamesUnique(kTable));
  // The span points into static storage, so it stays valid after the return.
  return kTable;
}

App::Route App::route(std::string_view name) {
  // Names compare byte for byte; the area before the colon picks the service.
  if (findCommand(commands(), name)) return Route::App;
  // Only the prefix is tested: "gta:x" goes to the game service whether or not such a command
  // exists. "gate:" is no prefix here, so a misspelt "gate:conect" ends as Unknown.
  if (name.starts_with("fivem:") || name.starts_with("gta:") || name.starts_with("security:")) return Route::Game;
  if (name.starts_with("cache:") || name.starts_with("clean:")) return Route::Cache;
  if (name.starts_with("crash:")) return Route::Crash;
  return Route::Unknown;
}

Result<nlohmann::json> App::dispatch(std::string_view name, const Args& args) {
  switch (route(name)) {
    case Route::App:
      // route returned App because this same lookup in the same table succeeded, so the result
      // cannot be null here.
      return findCommand(commands(), name)->run(*this, args);
    case Route::Game:
      return game_->Call(name, args);
    case Route::Cache:
      return cache_->Call(name, args);
    case Route::Crash:
      return crash_->Call(name, args);
    case Route::Unknown:
      break;
  }
  return Error(kMsgUnknown);
}

}  // namespace ovk::host
