#include "platform/posix/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::platform::wine {

namespace {

constexpr std::string_view kUsers = "drive_c/users";
// Proton's prefixes (Steam, and game managers that borrow them) name their
// one user so, whoever the Unix user is.
constexpr std::string_view kProtonUser = "steamuser";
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

bool isDirFollowingLinks(const std::string& path) {
  auto st = statEntry(path);
  return st && st->isDir;
}

bool userHoldsFiveM(const Place& place) {
  auto st = statEntry(joinPath(place.userFolder(), "AppData/Local/FiveM/FiveM.app/CitizenFX.ini"));
  return st && st->isRegular;
}

// Names of the sub-folders (links to folders too), in byte order, at most
// kMaxEntries of them.
std::vector<std::string> subFolders(const std::string& dir) {
  std::vector<std::string> out;
  auto list = listDir(dir);
  if (!list) return out;
  for (const auto& e : *list) {
    if (out.size() == kMaxEntries) break;
    if (e.status.isDir || (e.status.isSymlink && isDirFollowingLinks(joinPath(dir, e.name)))) {
      out.push_back(e.name);
    }
  }
  return out;
}

// The user of the prefix that holds FiveM, if one does.
std::optional<Place> withFiveM(const std::string& prefix) {
  for (const auto& user : subFolders(joinPath(prefix, kUsers))) {
    Place p{prefix, user};
    if (userHoldsFiveM(p)) return p;
  }
  return std::nullopt;
}

// A prefix without FiveM still has a likeliest user: the one Wine made for
// the Unix user, else Proton's.
Place likeliestUser(const std::string& prefix) {
  std::string name = unixUserName();
  for (const std::string& user : {name, std::string(kProtonUser)}) {
    if (!user.empty() && isDirFollowingLinks(joinPath(prefix, kUsers, user))) return {prefix, user};
  }
  return {prefix, name.empty() ? std::string(kProtonUser) : name};
}

// The prefixes game managers make, in the order they are tried.
std::vector<std::string> managerPrefixes() {
  std::vector<std::string> out;
  std::string home = getEnv("HOME");
  std::string data = getEnv("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = joinPath(home, ".local/share");
  std::vector<std::string> parents;
  if (!home.empty()) parents.push_back(joinPath(home, "Games"));  // Lutris
  if (!data.empty()) parents.push_back(joinPath(data, "bottles/bottles"));
  for (const auto& parent : parents) {
    for (const auto& name : subFolders(parent)) out.push_back(joinPath(parent, name));
  }
  return out;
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

Place fivemPlace() {
  const std::string def = defaultPrefix();
  if (!def.empty()) {
    if (auto p = withFiveM(def)) return *p;
  }
  for (const auto& prefix : managerPrefixes()) {
    if (prefix == def) continue;
    if (auto p = withFiveM(prefix)) return *p;
  }
  if (def.empty()) return {};
  return likeliestUser(def);
}

}  // namespace ovk::platform::wine
