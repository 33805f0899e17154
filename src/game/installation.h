// The one answer to "which FiveM installation": the application folder, the
// program, the CitizenFX configuration folder and, where FiveM runs through
// Wine, its prefix. Each use asks once and hands the value on, so the files
// it edits and the program it starts are always of the same installation.
#pragma once
#include <string>
#include <string_view>

namespace ovk::game {

struct FiveMInstallation {
  std::string appDir;      // FiveM.app; empty when no folder is valid
  std::string program;     // FiveM.exe; empty when none is a safe regular file
  std::string citizenFX;   // APPDATA/CitizenFX; empty when APPDATA is unknown
  std::string userFolder;  // the Windows user folder FiveM sees (USERPROFILE)
  std::string winePrefix;  // the Wine prefix FiveM runs in; empty where it runs natively
};

// The installation of the stored application folder `stored`: that folder
// when gameIsFiveMApp accepts it, else FiveM's LOCALAPPDATA/FiveM/FiveM.app
// when that is one, else none; with the Windows folders and the prefix that
// go with it and the FiveM.exe gameFindFiveMExe finds there. Never fails:
// what is missing stays empty, and each use says what it lacks.
FiveMInstallation gameInstallation(std::string_view stored);

}  // namespace ovk::game
