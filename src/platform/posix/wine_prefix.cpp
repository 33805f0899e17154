#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/posix/steam_libraries.h"
#include "platform/wine.h"

namespace ovk::platform::wine {

namespace {

constexpr std::string_view kUsers = "drive_c/users";
// Proton's prefixes (Steam, and game managers that borrow them) name their
// one user so, whoever the Unix user is.
constexpr std::string_view kProtonUser = "steamuser";
// A folder of prefixes or of users with more entries than this is not what
// a game manager or Wine made; the rest is not looked at.
constexpr std::size_t kMaxEntries = 256;
// Steam numbers the non-Steam games added to it from here up (the top bit
// of a 32-bit id set); real applications stay below.
constexpr unsigned long long kFirstShortcutId = 1ull << 31;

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

bool shortcutId(std::string_view name) {
  if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return std::stoull(std::string(name)) >= kFirstShortcutId;
}

// The prefixes one visit covers, each once; a listing is read only when the
// prefixes before it were not taken.
class Visitor {
 public:
  explicit Visitor(const std::function<bool(const std::string&)>& visit) : visit_(visit) {}

  bool operator()(const std::string& prefix) {
    if (std::find(seen_.begin(), seen_.end(), prefix) != seen_.end()) return false;
    seen_.push_back(prefix);
    return visit_(prefix);
  }
  // Every real sub-folder of parent, and when `proton`, its pfx after it
  // (Proton keeps the prefix there when a manager gives it the folder).
  bool children(const std::string& parent, bool proton = false) {
    for (const auto& name : subFolders(parent)) {
      const std::string dir = joinPath(parent, name);
      if ((*this)(dir)) return true;
      if (proton && isRealDir(joinPath(dir, "pfx")) && (*this)(joinPath(dir, "pfx"))) return true;
    }
    return false;
  }

 private:
  const std::function<bool(const std::string&)>& visit_;
  std::vector<std::string> seen_;
};

}  // namespace

bool used() { return true; }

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

std::vector<std::string> usersOf(const std::string& prefix) { return subFolders(joinPath(prefix, kUsers)); }

Place userOf(const std::string& prefix, std::string_view holding) {
  const std::string users = joinPath(prefix, kUsers);
  for (const auto& user : usersOf(prefix)) {
    if (isRealDir(joinPath(users, user, holding))) return {prefix, user};
  }
  const std::string name = unixUserName();
  for (const std::string& user : {name, std::string(kProtonUser)}) {
    if (!user.empty() && isRealDir(joinPath(users, user))) return {prefix, user};
  }
  return {prefix, name.empty() ? std::string(kProtonUser) : name};
}

bool searchPrefixes(const Search& search, const std::function<bool(const std::string& prefix)>& visit) {
  Visitor v(visit);
  if (std::string def = defaultPrefix(); !def.empty() && v(def)) return true;
  const std::string home = getEnv("HOME");
  std::string data = getEnv("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = joinPath(home, ".local/share");
  if (!home.empty()) {
    if (v.children(joinPath(home, "Games"))) return true;
    // Heroic kept a prefix per game here, and now keeps them one level
    // deeper, below the name of its default (or chosen) Wine setting.
    const std::string heroic = joinPath(home, "Games/Heroic/Prefixes");
    if (v.children(heroic, true) || v.children(joinPath(heroic, "default"), true)) return true;
  }
  if (!data.empty() && v.children(joinPath(data, "bottles/bottles"))) return true;
  if (!home.empty() && v.children(joinPath(home, ".var/app/com.usebottles.bottles/data/bottles/bottles"))) {
    return true;
  }
  if (search.steamApps.empty() && !search.steamShortcuts) return false;
  for (const auto& library : steam::installedLibraries()) {
    const std::string compat = joinPath(library, "steamapps/compatdata");
    for (const auto& app : search.steamApps) {
      if (v(joinPath(compat, app, "pfx"))) return true;
    }
    if (!search.steamShortcuts) continue;
    for (const auto& id : subFolders(compat)) {
      if (shortcutId(id) && v(joinPath(compat, id, "pfx"))) return true;
    }
  }
  return false;
}

}  // namespace ovk::platform::wine
