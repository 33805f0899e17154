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
#include <utility>
#include <vector>

#include "common/result.h"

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
// make: ~/Games/* (Lutris and others), Heroic's ~/Games/Heroic/Prefixes/*
// and Prefixes/default/* (each also as its Proton <name>/pfx), the bottles of
// Bottles (native and Flatpak); then the Proton prefixes `search` names
// (steamapps/compatdata/<id>/pfx) in each library of Steam (native and
// Flatpak). Each prefix once. Only these fixed folders are listed, one level
// each and at most a few hundred entries: no walk of the home folder. Links
// in the listings are passed over, as the path guards would refuse whatever
// lies below one.
bool searchPrefixes(const Search& search, const std::function<bool(const std::string& prefix)>& visit);

// The Wine build that starts programs in a prefix, and how: the one the
// prefix's own game manager names for it, since another Wine updates the
// prefix to its own version (breaking it for its manager) or fails against
// the running wineserver of another version.
struct Runner {
  // Who chose it: "Steam", "Lutris", "Heroic", "Bottles"; "WINE" for the
  // player's own variable; "" for the system's `wine`.
  std::string manager;
  // The build as its manager names it ("GE-Proton9-2", "lutris-7.2-2",
  // "soda-7.0-9"); the program as written for WINE and the system's Wine.
  std::string name;
  // The program (a path, or a name looked up on PATH) and the arguments
  // that come before the Windows program: {wine} or {proton, "run"}.
  std::vector<std::string> command;
  // Variables set for it, in place of any the launcher was given: WINEPREFIX
  // for a Wine build; STEAM_COMPAT_DATA_PATH and
  // STEAM_COMPAT_CLIENT_INSTALL_PATH for Proton, which finds the prefix
  // itself (WINEPREFIX is then left unset).
  std::vector<std::pair<std::string, std::string>> environment;
};

// The variables a Runner's environment replaces, whether it sets them or not.
inline constexpr std::string_view kRunnerVariables[] = {"WINEPREFIX", "STEAM_COMPAT_DATA_PATH",
                                                        "STEAM_COMPAT_CLIENT_INSTALL_PATH"};

// The runner for `prefix`: WINE when the player set it; else the build the
// prefix's manager records: Proton's (compatdata/<id>/config_info and
// version) for Steam's compatdata/<id>/pfx, run as `proton run`; the Wine
// of the Heroic game (GamesConfig/<app>.json wineVersion), of the Bottles
// bottle (bottle.yml Runner) or of the Lutris game (games/*.yml wine
// version) whose prefix it is; else, for a prefix no manager claims, the
// system's `wine`, but only for the default prefix and those of ~/Games. An
// error naming the missing runner otherwise: a manager's prefix is never
// started with another Wine.
Result<Runner> runnerOf(const std::string& prefix);

}  // namespace ovk::platform::wine
