// The one answer to "which FiveM installation": the application folder, the
// program, the CitizenFX configuration folder and, where FiveM runs through
// Wine, its prefix. Each use asks once and hands the value on, so the files
// it edits and the program it starts are always of the same installation.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/wine.h"

namespace ovk::game {

struct FiveMInstallation {
  std::string appDir;      // FiveM.app; empty when no folder is valid
  std::string program;     // FiveM.exe; empty when none is a safe regular file
  std::string citizenFX;   // APPDATA/CitizenFX; empty when APPDATA is unknown
  std::string userFolder;  // the Windows user folder FiveM sees (USERPROFILE)
  std::string winePrefix;  // the Wine prefix FiveM runs in; empty where it runs natively
};

// The Windows folders FiveM itself sees, which are not the launcher's own:
// its LOCALAPPDATA (FiveM.app, FiveM.exe), APPDATA (CitizenFX) and
// USERPROFILE, and where Windows programs run through Wine, the prefix FiveM
// runs in (empty where they run natively). A variable that is set wins for
// its folder. Otherwise, under Wine, they are the folders of the prefix FiveM
// lives in: the one `appDir` (the chosen FiveM.app; empty for none) lies in,
// with the user folder it lies in or else the prefix's likeliest user; else
// the first searched prefix holding a FiveM.app gameIsFiveMApp accepts; else
// the default prefix. Empty when nothing is known.
struct FiveMFolders {
  std::string localAppData;
  std::string appData;
  std::string userProfile;
  std::string winePrefix;
};
FiveMFolders gameFolders(std::string_view appDir);

// The installation of the stored application folder `stored`: that folder
// when gameIsFiveMApp accepts it, else FiveM's LOCALAPPDATA/FiveM/FiveM.app
// when that is one, else none; with the Windows folders and the prefix that
// go with it and the FiveM.exe gameFindFiveMExe finds there. Never fails:
// what is missing stays empty, and each use says what it lacks.
FiveMInstallation gameInstallation(std::string_view stored);

inline constexpr std::string_view kMsgNoWineRunner = "Wine untuk FiveM tidak ditemukan: %w";

// The Wine that starts the installation's FiveM: the runner of its prefix
// (wine::runnerOf), so FiveM never runs under a Wine that would change a
// game manager's prefix. A runner without a command where FiveM runs
// natively or no prefix is known; kMsgNoWineRunner when the prefix's runner
// is missing.
Result<platform::wine::Runner> gameWineRunner(const FiveMInstallation& fivem);

}  // namespace ovk::game
