// Environment and the user's known folders.
#pragma once
#include <functional>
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

// Whether a FiveM application folder (FiveM.app) is one the game may use:
// the game's own test, with its path guards, handed down to the search.
using FiveMAppTest = std::function<bool(std::string_view appDir)>;

// The Windows folders FiveM itself sees, which are not the launcher's own:
// its LOCALAPPDATA (FiveM.app, FiveM.exe), APPDATA (CitizenFX) and
// USERPROFILE, and where Windows programs run through Wine, the prefix FiveM
// runs in (empty where they run natively). A variable that is set wins for
// its folder. Otherwise, on POSIX, they are the folders of the Wine prefix
// FiveM lives in: the one `appDir` (the chosen FiveM.app; empty for none)
// lies in, with the user folder it lies in or else the prefix's likeliest
// user; else the first searched prefix holding a FiveM.app that `usable`
// accepts; else the default prefix. Empty when nothing is known.
struct GameFolders {
  std::string localAppData;
  std::string appData;
  std::string userProfile;
  std::string winePrefix;
};
GameFolders gameFolders(std::string_view appDir, const FiveMAppTest& usable);

}  // namespace ovk::platform
