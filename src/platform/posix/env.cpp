/*
 * Finds the user's folders from environment variables, trying the Windows names before the XDG and
 * HOME ones; an empty variable counts as unset.
 */
#include "platform/env.h"

#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace ovk::platform {

std::string getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

namespace {
// With only HOME=/home/u set, ".config" gives "/home/u/.config". Without HOME the result is empty,
// because joining would give a path relative to the working folder.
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

}  // namespace ovk::platform
