// Wine prefixes: where a Windows program's own folders lie on this machine.
// A prefix holds drive_c/users/<name>, the Windows user folder of the
// program's AppData. Used by the known folders of FiveM and by its launch.
#pragma once
#include <optional>
#include <string>
#include <string_view>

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

// The place FiveM lives in: the default prefix when it holds FiveM, else
// the first game-manager prefix that does (~/Games/*, then the bottles of
// Bottles), else the default prefix with its likeliest user. Only the fixed
// folders named are listed, one level each: no walk of the home folder.
// An empty prefix when no default prefix is known and none holds FiveM.
Place fivemPlace();

}  // namespace ovk::platform::wine
