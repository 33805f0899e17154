// Fixtures shared by the game tests: folder listing and Wine prefixes, with
// the shared environment override and the doubles for the two seams the game
// service uses (the Shell and the process runner).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "env_override.h"
#include "fake_runner.h"
#include "fake_shell.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "temp_dir.h"

namespace ovk::gametest {

// The temp folder, the whole-file helpers, the environment override and the
// Shell and runner doubles are the shared ones; the game tests name them through this namespace.
using test::EnvOverride;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::FakeRunner;
using test::FakeShell;

// Names in a folder that start with prefix.
inline std::vector<std::string> namesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  auto list = platform::listDir(dir);
  if (!list) return out;
  for (const auto& e : *list) {
    if (e.name.rfind(prefix, 0) == 0) out.push_back(e.name);
  }
  return out;
}

// Wine prefixes below a home folder, laid out as Wine and FiveM's installer
// leave them.
struct WineTree {
  std::string home;

  // <home>/<prefix>/drive_c/users/<name>
  std::string user(const std::string& prefix, const std::string& name) const {
    return home + "/" + prefix + "/drive_c/users/" + name;
  }
  // FiveM installed for a user: FiveM.app, FiveM.exe and a fivem.cfg.
  void installFiveM(const std::string& prefix, const std::string& name) const {
    const std::string u = user(prefix, name);
    writeFile(u + "/AppData/Local/FiveM/FiveM.app/CitizenFX.ini", "");
    writeFile(u + "/AppData/Local/FiveM/FiveM.exe", "");
    writeFile(u + "/AppData/Roaming/CitizenFX/fivem.cfg", "unbindall\n");
  }
  // Steam's list of its libraries, <home>/<steam>/steamapps/
  // libraryfolders.vdf (Steam's own folder: its link ~/.steam/steam, or
  // where the Flatpak keeps it), laid out as Steam writes it, with the line end given
  // and, when bom, a byte order mark. Backslashes and quotes in a path are
  // escaped as Steam escapes them.
  void listSteamLibraries(const std::vector<std::string>& paths, const std::string& eol = "\n", bool bom = false,
                          const std::string& steam = ".steam/steam") const {
    std::string text = bom ? "\xEF\xBB\xBF" : "";
    text += "\"libraryfolders\"" + eol + "{" + eol;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::string quoted;
      for (char c : paths[i]) quoted += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
      text += "\t\"" + std::to_string(i) + "\"" + eol + "\t{" + eol + "\t\t\"path\"\t\t\"" + quoted + "\"" + eol +
              "\t\t\"apps\"" + eol + "\t\t{" + eol + "\t\t\t\"271590\"\t\t\"0\"" + eol + "\t\t}" + eol + "\t}" + eol;
    }
    writeFile(home + "/" + steam + "/steamapps/libraryfolders.vdf", text + "}" + eol);
  }
};

}  // namespace ovk::gametest
