#include "game/installation.h"

#include "game/config_file.h"
#include "game/launch.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/wine.h"

namespace ovk::game {

namespace {

// What marks FiveM in a user folder of a prefix.
constexpr std::string_view kFiveMApp = "AppData/Local/FiveM/FiveM.app";
constexpr std::string_view kFiveMLocal = "AppData/Local/FiveM";
// GTA V's Steam application id: Proton keeps the game's prefix under it, and
// FiveM is installed beside the game it needs.
constexpr std::string_view kGTAVSteamApp = "271590";

// The first searched prefix with a user holding a FiveM.app the game would
// use: the default prefix, the game managers' prefixes, GTA V's Proton
// prefix and those of FiveM added to Steam as a non-Steam game.
std::optional<platform::wine::Place> searchedFiveM() {
  std::optional<platform::wine::Place> found;
  platform::wine::Search search{{std::string(kGTAVSteamApp)}, true};
  platform::wine::searchPrefixes(search, [&](const std::string& prefix) {
    for (const auto& user : platform::wine::usersOf(prefix)) {
      platform::wine::Place p{prefix, user};
      if (gameIsFiveMApp(platform::joinPath(p.userFolder(), kFiveMApp))) {
        found = std::move(p);
        return true;
      }
    }
    return false;
  });
  return found;
}

// The place of FiveM's folders for its application folder `appDir` (empty
// when none is chosen): the prefix appDir lies in, with the user folder it
// lies in or else that prefix's likeliest user; for an appDir in no prefix,
// the searched one, else the default prefix's likeliest user. An empty
// prefix when none is known.
platform::wine::Place installPlace(std::string_view appDir) {
  if (std::string prefix = platform::wine::prefixOf(appDir); !prefix.empty()) {
    if (auto p = platform::wine::placeOf(appDir)) return *p;
    return platform::wine::userOf(prefix, kFiveMLocal);
  }
  if (auto p = searchedFiveM()) return *p;
  const std::string def = platform::wine::defaultPrefix();
  if (def.empty()) return {};
  return platform::wine::userOf(def, kFiveMLocal);
}

}  // namespace

FiveMFolders gameFolders(std::string_view appDir) {
  FiveMFolders f{platform::getEnv("LOCALAPPDATA"), platform::getEnv("APPDATA"), platform::getEnv("USERPROFILE"), {}};
  // FiveM is a Windows program of the same user: its folders are ours,
  // whichever FiveM.app was chosen, and it runs without a prefix.
  if (!platform::wine::used()) return f;
  const bool allNamed = !f.localAppData.empty() && !f.appData.empty() && !f.userProfile.empty();
  if (allNamed && platform::wine::prefixOf(appDir).empty()) {
    // Every folder is named, so nothing is searched: FiveM runs in the prefix
    // its LOCALAPPDATA lies in, else in Wine's own.
    f.winePrefix = platform::wine::prefixOf(f.localAppData);
    if (f.winePrefix.empty()) f.winePrefix = platform::wine::defaultPrefix();
    return f;
  }
  // FiveM runs in Wine here, so its folders are those of its prefix.
  const platform::wine::Place place = installPlace(appDir);
  f.winePrefix = place.prefix;
  if (place.prefix.empty()) return f;
  const std::string user = place.userFolder();
  if (f.localAppData.empty()) f.localAppData = platform::joinPath(user, "AppData/Local");
  if (f.appData.empty()) f.appData = platform::joinPath(user, "AppData/Roaming");
  if (f.userProfile.empty()) f.userProfile = user;
  return f;
}

FiveMInstallation gameInstallation(std::string_view stored) {
  FiveMInstallation fivem;
  const bool chosen = gameIsFiveMApp(stored);
  // A chosen folder brings its own prefix; otherwise the prefix search takes
  // only a FiveM.app this very test would accept.
  const auto folders = gameFolders(chosen ? stored : std::string_view());
  if (chosen) {
    fivem.appDir = stored;
  } else if (!folders.localAppData.empty()) {
    std::string def = platform::joinPath(folders.localAppData, "FiveM", "FiveM.app");
    if (gameIsFiveMApp(def)) fivem.appDir = std::move(def);
  }
  fivem.program = gameFindFiveMExe(fivem.appDir, folders.localAppData);
  if (!folders.appData.empty()) fivem.citizenFX = platform::joinPath(folders.appData, "CitizenFX");
  fivem.userFolder = folders.userProfile;
  fivem.winePrefix = folders.winePrefix;
  return fivem;
}

Result<platform::wine::Runner> gameWineRunner(const FiveMInstallation& fivem) {
  if (!platform::wine::used() || fivem.winePrefix.empty()) return platform::wine::Runner{};
  auto runner = platform::wine::runnerOf(fivem.winePrefix);
  if (!runner) return Error::wrap(kMsgNoWineRunner, runner.error());
  return runner;
}

}  // namespace ovk::game
