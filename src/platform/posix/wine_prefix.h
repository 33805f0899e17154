// Wine prefixes: where a Windows program's own folders lie on this machine.
// A prefix holds drive_c/users/<name>, the Windows user folder of the
// program's AppData. Used for FiveM's known folders, and so for its launch.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace ovk::platform::wine {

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

// The user whose folders FiveM uses in a prefix when nothing names one: the
// first (in byte order) whose AppData/Local/FiveM is a folder, else the one
// named like the Unix user, else Proton's `steamuser`; when neither is
// there, the one Wine would make.
Place userOf(const std::string& prefix);

// The first place holding a FiveM application folder
// (AppData/Local/FiveM/FiveM.app of a user) that `usable` accepts, among the
// prefixes searched in this order: the default prefix, then those game
// managers make: ~/Games/* (Lutris and others), Heroic's
// ~/Games/Heroic/Prefixes/*, the bottles of Bottles (native and Flatpak),
// and the Proton prefix of GTA V (steamapps/compatdata/271590/pfx) in each
// Steam library. Only these fixed folders are listed, one level each and at
// most a few hundred entries: no walk of the home folder. Symbolic links in
// the listings are passed over, as `usable` (the path guards) would refuse
// whatever lies below one.
std::optional<Place> fivemPlace(const FiveMAppTest& usable);

// The place of FiveM's folders for its application folder `appDir` (empty
// when none is chosen): the prefix appDir lies in, with the user folder it
// lies in or else that prefix's userOf; for an appDir in no prefix, the
// fivemPlace, else the default prefix's userOf. An empty prefix when none is
// known.
Place installPlace(std::string_view appDir, const FiveMAppTest& usable);

}  // namespace ovk::platform::wine
