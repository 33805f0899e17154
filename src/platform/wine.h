// Wine prefixes: where a Windows program's own folders lie on a system that
// runs Windows programs through Wine. A prefix holds drive_c/users/<name>,
// the Windows user folder of the program's AppData. Which program is looked
// for, and what marks it, is the caller's business; this layer knows where
// Wine and the game managers keep prefixes. Windows runs its programs
// natively: there `used()` is false and no prefix is ever found.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::platform::wine {

// Whether Windows programs run through Wine here.
bool used();

// A user folder of a prefix: <prefix>/drive_c/users/<user>.
struct Place {
  std::string prefix;
  std::string user;

  std::string userFolder() const;
};

// The prefix whose drive_c `path` lies in (or is); empty when none.
std::string prefixOf(std::string_view path);

// The place whose user folder `path` lies in (or is); nothing when the path
// is not absolute or lies below no drive_c/users/<name>.
std::optional<Place> placeOf(std::string_view path);

// The prefix Wine uses when nothing else is said: WINEPREFIX, else ~/.wine;
// empty when neither is known.
std::string defaultPrefix();

// The names of the prefix's user folders that are folders themselves (not
// links: the path guards refuse whatever lies below one), in byte order, at
// most a few hundred.
std::vector<std::string> usersOf(const std::string& prefix);

// The user a program's folders belong to when nothing names one: the first
// of usersOf whose `holding` (a path relative to the user folder) is a real
// folder, else the one named like the Unix user, else Proton's `steamuser`;
// when neither is there, the one Wine would make.
Place userOf(const std::string& prefix, std::string_view holding);

// Which Proton prefixes of Steam the search visits besides those the game
// managers make: those of these Steam applications, and when
// `steamShortcuts`, those of the non-Steam games added to Steam (ids past
// 2^31, as Steam gives them).
struct Search {
  std::vector<std::string> steamApps;
  bool steamShortcuts = false;
};

// Visits the prefixes of this machine in this order until `visit` answers
// true, and says whether it did: the default prefix; those game managers
// make: ~/Games/* (Lutris and others), Heroic's ~/Games/Heroic/Prefixes/*,
// the bottles of Bottles (native and Flatpak); then the Proton prefixes
// `search` names (steamapps/compatdata/<id>/pfx) in each Steam library. Each prefix once. Only these fixed folders are listed, one level
// each and at most a few hundred entries: no walk of the home folder. Links
// in the listings are passed over, as the path guards would refuse whatever
// lies below one.
bool searchPrefixes(const Search& search, const std::function<bool(const std::string& prefix)>& visit);

}  // namespace ovk::platform::wine
