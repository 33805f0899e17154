#include "platform/posix/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/posix/steam_libraries.h"

namespace ovk::platform::wine {

namespace {

constexpr std::string_view kUsers = "drive_c/users";
// Proton's prefixes (Steam, and game managers that borrow them) name their
// one user so, whoever the Unix user is.
constexpr std::string_view kProtonUser = "steamuser";
// GTA V's Steam application id: Proton keeps the game's prefix under it.
constexpr std::string_view kGTAVPrefix = "steamapps/compatdata/271590/pfx";
constexpr std::string_view kFiveMApp = "AppData/Local/FiveM/FiveM.app";
// A folder of prefixes or of users with more entries than this is not what
// a game manager or Wine made; the rest is not looked at.
constexpr std::size_t kMaxEntries = 256;

std::string unixUserName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return getEnv("USER");
}

// A folder itself, not a link to one: the path guards refuse whatever lies
// below a link, so a linked prefix or user could never be used.
bool isRealDir(const std::string& path) {
  auto st = lstatEntry(path);
  return st && st->exists && st->isDir;
}

// Names of the real sub-folders, in byte order, at most kMaxEntries of them.
std::vector<std::string> subFolders(const std::string& dir) {
  std::vector<std::string> out;
  auto list = listDir(dir);
  if (!list) return out;
  for (const auto& e : *list) {
    if (out.size() == kMaxEntries) break;
    if (e.status.isDir && !e.status.isSymlink) out.push_back(e.name);
  }
  return out;
}

// The user of the prefix that holds a FiveM the game would use, if one does.
std::optional<Place> withFiveM(const std::string& prefix, const FiveMAppTest& usable) {
  for (const auto& user : subFolders(joinPath(prefix, kUsers))) {
    Place p{prefix, user};
    if (usable(joinPath(p.userFolder(), kFiveMApp))) return p;
  }
  return std::nullopt;
}

}  // namespace

std::string Place::userFolder() const { return joinPath(prefix, kUsers, user); }

std::string prefixOf(std::string_view path) {
  if (!isLocalAbsolute(path)) return {};
  const std::string clean = cleanPath(path);
  // The last drive wins: a prefix kept inside another prefix's drive is the
  // one the path belongs to.
  auto pos = (clean + "/").rfind("/drive_c/");
  if (pos == std::string::npos || pos == 0) return {};
  return clean.substr(0, pos);
}

std::optional<Place> placeOf(std::string_view path) {
  std::string prefix = prefixOf(path);
  if (prefix.empty()) return std::nullopt;
  const std::string rest = cleanPath(path).substr(prefix.size());
  const std::string marker = "/" + std::string(kUsers) + "/";
  if (rest.rfind(marker, 0) != 0) return std::nullopt;
  std::string user = rest.substr(marker.size());
  user = user.substr(0, user.find('/'));
  if (user.empty()) return std::nullopt;
  return Place{prefix, user};
}

std::string defaultPrefix() {
  if (auto v = getEnv("WINEPREFIX"); !v.empty()) return cleanPath(v);
  auto home = getEnv("HOME");
  return home.empty() ? std::string() : joinPath(home, ".wine");
}

Place userOf(const std::string& prefix) {
  const std::string users = joinPath(prefix, kUsers);
  for (const auto& user : subFolders(users)) {
    if (isRealDir(joinPath(users, user, "AppData/Local/FiveM"))) return {prefix, user};
  }
  const std::string name = unixUserName();
  for (const std::string& user : {name, std::string(kProtonUser)}) {
    if (!user.empty() && isRealDir(joinPath(users, user))) return {prefix, user};
  }
  return {prefix, name.empty() ? std::string(kProtonUser) : name};
}

std::optional<Place> fivemPlace(const FiveMAppTest& usable) {
  // Each listing is read only when the prefixes before it hold no FiveM.
  std::vector<std::string> seen;
  std::optional<Place> found;
  auto holds = [&](const std::string& prefix) {
    if (std::find(seen.begin(), seen.end(), prefix) != seen.end()) return false;
    seen.push_back(prefix);
    found = withFiveM(prefix, usable);
    return found.has_value();
  };
  if (std::string def = defaultPrefix(); !def.empty() && holds(def)) return found;
  const std::string home = getEnv("HOME");
  std::string data = getEnv("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = joinPath(home, ".local/share");
  std::vector<std::string> parents;
  if (!home.empty()) {
    parents.push_back(joinPath(home, "Games"));
    parents.push_back(joinPath(home, "Games/Heroic/Prefixes"));
  }
  if (!data.empty()) parents.push_back(joinPath(data, "bottles/bottles"));
  if (!home.empty()) parents.push_back(joinPath(home, ".var/app/com.usebottles.bottles/data/bottles/bottles"));
  for (const auto& parent : parents) {
    for (const auto& name : subFolders(parent)) {
      if (holds(joinPath(parent, name))) return found;
    }
  }
  for (const auto& library : steam::installedLibraries()) {
    if (holds(joinPath(library, kGTAVPrefix))) return found;
  }
  return std::nullopt;
}

Place installPlace(std::string_view appDir, const FiveMAppTest& usable) {
  if (std::string prefix = prefixOf(appDir); !prefix.empty()) {
    if (auto p = placeOf(appDir)) return *p;
    return userOf(prefix);
  }
  if (auto p = fivemPlace(usable)) return *p;
  const std::string def = defaultPrefix();
  if (def.empty()) return {};
  return userOf(def);
}

}  // namespace ovk::platform::wine
