#include "game/installation.h"

#include "game/config_file.h"
#include "game/launch.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace ovk::game {

FiveMInstallation gameInstallation(std::string_view stored) {
  FiveMInstallation fivem;
  const bool chosen = gameIsFiveMApp(stored);
  // A chosen folder brings its own prefix; otherwise the prefix search takes
  // only a FiveM.app this very test would accept.
  const auto folders = platform::gameFolders(chosen ? stored : std::string_view(), gameIsFiveMApp);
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

}  // namespace ovk::game
