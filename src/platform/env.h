// Environment and the user's known folders.
#pragma once
#include <optional>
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

// The Windows folders FiveM itself sees, which are not the launcher's own:
// its LOCALAPPDATA (FiveM.app, FiveM.exe), APPDATA (CitizenFX) and
// USERPROFILE. A variable that is set wins for its folder. Otherwise, on
// POSIX, they are the folders of the Wine prefix FiveM lives in: the one
// `near` lies in (a FiveM.app the player chose) when it lies below a
// prefix's user folder, else the first prefix found to hold FiveM, else the
// default prefix. Empty when nothing is known.
struct GameFolders {
  std::string localAppData;
  std::string appData;
  std::string userProfile;
};
GameFolders gameFolders(std::string_view near = {});

}  // namespace ovk::platform
