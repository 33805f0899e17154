// The files game managers keep about the Wine prefixes they made, laid out
// below a home folder as each manager writes them, with the Wine (or
// Proton) build each names as an executable stand-in program: Steam's
// compatdata records, Lutris' game files, Heroic's GamesConfig, Bottles'
// bottle.yml. Linux only: the managers are Linux programs.
#pragma once
#include <sys/stat.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace ovk::test::managers {

// Where each manager keeps its files below a home folder: Steam's own folder
// (its link ~/.steam/steam) with a GE-Proton build in compatibilitytools.d,
// Heroic's configuration and the prefix folder of one of its games, Lutris'
// data and Bottles' data.
struct ManagerFolders {
  std::string steam, ge, heroic, heroicFolder, lutris, bottles;
};

inline ManagerFolders managerFolders(const std::string& home) {
  const std::string steam = home + "/.steam/steam";
  return {steam,
          steam + "/compatibilitytools.d/GE-Proton9-2",
          home + "/.config/heroic",
          home + "/Games/Heroic/Prefixes/default/FiveM",
          home + "/.local/share/lutris",
          home + "/.local/share/bottles"};
}

// A program file; `script` is what it runs (by default, nothing).
inline void writeProgram(const std::string& path, const std::string& script = "#!/bin/sh\nexit 0\n") {
  writeFile(path, script);
  ::chmod(path.c_str(), 0755);
}

// Steam's records of a Proton prefix, <library>/steamapps/compatdata/<id>:
// `version` and `config_info` (the build's version, then files of the
// build); `build` is the folder of the Proton that made it, whose files lie
// below files/ (builds in compatibilitytools.d) or dist/ (Valve's). Answers
// the prefix (<compatdata>/<id>/pfx), made with its users folder.
inline std::string steamPrefix(const std::string& library, const std::string& id, const std::string& name,
                               const std::string& build, bool valve = false) {
  const std::string compat = library + "/steamapps/compatdata/" + id;
  const std::string files = build + (valve ? "/dist" : "/files");
  writeFile(compat + "/version", name + "\n");
  writeFile(compat + "/config_info", name + "\n" + files + "/share/fonts/\n" + files + "/lib/\n" + files + "/lib64/\n");
  writeFile(compat + "/pfx/drive_c/users/steamuser/.keep", "");
  return compat + "/pfx";
}

// A Lutris game file (games/<slug>-<n>.yml in `games`) for the prefix, with
// its Wine version when not empty, as Lutris writes it.
inline void lutrisGame(const std::string& games, const std::string& slug, const std::string& prefix,
                       const std::string& version) {
  std::string yml = "game:\n  exe: " + prefix + "/drive_c/users/" + slug + "/AppData/Local/FiveM/FiveM.exe\n" +
                    "  prefix: " + prefix + "\nname: FiveM\nslug: " + slug + "\nsystem: {}\n";
  if (!version.empty()) yml += "wine:\n  dxvk: true\n  version: " + version + "\n";
  writeFile(games + "/" + slug + "-1700000000.yml", yml);
}

// A Heroic game's settings (GamesConfig/<app>.json in `config`): its prefix
// and its Wine build (`type` "wine" or "proton"), as Heroic writes them.
inline void heroicGame(const std::string& config, const std::string& app, const std::string& prefix,
                       const std::string& bin, const std::string& name, const std::string& type) {
  writeFile(config + "/GamesConfig/" + app + ".json",
            "{\n  \"" + app + "\": {\n    \"autoInstallDxvk\": true,\n    \"winePrefix\": \"" + prefix +
                "\",\n    \"wineVersion\": {\n      \"bin\": \"" + bin + "\",\n      \"name\": \"" + name +
                "\",\n      \"type\": \"" + type +
                "\"\n    }\n  },\n  \"version\": \"v0\",\n  \"explicit\": true\n}\n");
}

// A bottle of Bottles, <bottles>/<name> with its bottle.yml naming the
// runner, as Bottles writes it. Answers the bottle (its prefix).
inline std::string bottle(const std::string& bottles, const std::string& name, const std::string& runner) {
  const std::string dir = bottles + "/" + name;
  writeFile(dir + "/bottle.yml", "Arch: win64\nCustom_Path: false\nEnvironment: Gaming\nName: " + name +
                                     "\nPath: " + name + "\nRunner: '" + runner + "'\nVersioning: false\n");
  writeFile(dir + "/drive_c/users/" + "steamuser/.keep", "");
  return dir;
}

}  // namespace ovk::test::managers
