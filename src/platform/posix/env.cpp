#include "platform/env.h"

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/posix/wine_prefix.h"

namespace ovk::platform {

std::string getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

namespace {
std::string fromEnvOr(std::string_view winName, std::string_view xdgName, std::string_view homeRel) {
  if (auto v = getEnv(winName); !v.empty()) return v;
  if (auto v = getEnv(xdgName); !v.empty()) return v;
  auto home = getEnv("HOME");
  return home.empty() ? std::string() : joinPath(home, homeRel);
}
}  // namespace

std::string appDataDir() { return fromEnvOr("APPDATA", "XDG_CONFIG_HOME", ".config"); }
std::string localAppDataDir() { return fromEnvOr("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"); }
std::string userProfileDir() {
  if (auto v = getEnv("USERPROFILE"); !v.empty()) return v;
  return getEnv("HOME");
}

GameFolders gameFolders(std::string_view appDir, const FiveMAppTest& usable) {
  GameFolders f{getEnv("LOCALAPPDATA"), getEnv("APPDATA"), getEnv("USERPROFILE"), {}};
  const bool allNamed = !f.localAppData.empty() && !f.appData.empty() && !f.userProfile.empty();
  if (allNamed && wine::prefixOf(appDir).empty()) {
    // Every folder is named, so nothing is searched: FiveM runs in the prefix
    // its LOCALAPPDATA lies in, else in Wine's own.
    f.winePrefix = wine::prefixOf(f.localAppData);
    if (f.winePrefix.empty()) f.winePrefix = wine::defaultPrefix();
    return f;
  }
  // FiveM runs in Wine here, so its folders are those of its prefix.
  const wine::Place place = wine::installPlace(appDir, usable);
  f.winePrefix = place.prefix;
  if (place.prefix.empty()) return f;
  const std::string user = place.userFolder();
  if (f.localAppData.empty()) f.localAppData = joinPath(user, "AppData/Local");
  if (f.appData.empty()) f.appData = joinPath(user, "AppData/Roaming");
  if (f.userProfile.empty()) f.userProfile = user;
  return f;
}

}  // namespace ovk::platform
