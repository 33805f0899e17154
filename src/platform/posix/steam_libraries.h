// Steam's own list of its libraries (steamapps/libraryfolders.vdf): where the
// Proton prefixes of the games it installed lie.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ovk::platform::steam {

// The library folders the text of a libraryfolders.vdf names, in the order
// written, each once: the "path" of every entry of "libraryfolders", and the
// bare "<n>" "<path>" pairs older Steam clients wrote. A byte order mark, CR
// LF line ends, escaped characters and comments are read as Steam reads
// them; text that is not a library list gives what was read up to there.
// Relative paths are left out.
std::vector<std::string> libraryFolders(std::string_view vdf);

// The Steam installations of this user: the native one at ~/.steam/steam
// (Steam's link to where it lives) and the Flatpak's
// ~/.var/app/com.valvesoftware.Steam/.local/share/Steam, those that exist.
std::vector<std::string> roots();

// The libraries a Steam installation lists; none when its list is missing,
// unreadable or larger than a list ever is.
std::vector<std::string> librariesOf(const std::string& root);

// The libraries of every installation in roots(), each once.
std::vector<std::string> installedLibraries();

}  // namespace ovk::platform::steam
