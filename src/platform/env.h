// Environment and the user's known folders.
#pragma once
#include <string>
#include <string_view>

namespace ovk::platform {

// The variable's value; empty when unset.
std::string getEnv(std::string_view name);

// The Windows names of the known folders, answered on POSIX as design chose:
// APPDATA, else $XDG_CONFIG_HOME, else ~/.config; LOCALAPPDATA, else
// $XDG_DATA_HOME, else ~/.local/share; USERPROFILE, else $HOME. Empty when
// nothing is known.
std::string appDataDir();
std::string localAppDataDir();
std::string userProfileDir();

}  // namespace ovk::platform
