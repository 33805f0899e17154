// Which Wine starts a program in a prefix: a fixture per game manager with
// the files it really keeps, below a temp home with none of the Wine or XDG
// variables set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "env_override.h"
#include "platform/fs.h"
#include "platform/wine.h"
#include "temp_dir.h"
#include "wine_managers.h"

namespace w = ovk::platform::wine;
namespace m = ovk::test::managers;
using Vars = std::vector<std::pair<std::string, std::string>>;

namespace {

// The answer a case expects from runnerOf, compared field by field at the end of the test. Cases
// that expect an error leave it as {}, and it is then not looked at.
struct Expected {
  std::string manager, name;
  std::vector<std::string> command;
  Vars environment;
};

// A build started as `proton run`, with Steam's two variables.
Expected protonRun(std::string manager, std::string name, std::string proton, std::string data, std::string steam) {
  // `data` is the folder that holds pfx, not the prefix itself: for the prefix
  // <lib>/steamapps/compatdata/271590/pfx it is <lib>/steamapps/compatdata/271590. "run" is an
  // element of its own, since the command is a list of arguments and not a shell line.
  return {std::move(manager),
          std::move(name),
          {std::move(proton), "run"},
          {{"STEAM_COMPAT_DATA_PATH", std::move(data)}, {"STEAM_COMPAT_CLIENT_INSTALL_PATH", std::move(steam)}}};
}

// A Wine program started with WINEPREFIX.
Expected wineRun(std::string manager, std::string name, std::string wine, std::string prefix) {
  // Here the variable holds the prefix itself, unlike the Proton case, which names the folder
  // above it. `name` is what the manager calls the build and may differ from the program: Lutris'
  // "system" runs "wine".
  return {std::move(manager), std::move(name), {std::move(wine)}, {{"WINEPREFIX", std::move(prefix)}}};
}

// What the player reads when a manager recorded a build that is not there.
std::string notInstalled(const std::string& kind, const std::string& name, const std::string& manager,
                         const std::string& prefix) {
  // The manager stands in the text twice, as the one that recorded the build and as the place to
  // install it again, so the message always points back to the same program.
  return kind + " \"" + name + "\" yang dicatat " + manager + " untuk prefiks " + prefix +
         " tidak terpasang. Pasang lagi lewat " + manager + ", atau sebutkan program Wine di variabel WINE.";
}

}  // namespace

// Each case lays out a manager's files, asks runnerOf about the prefix and compares either the
// whole runner or the exact error text. Cases without a record matter as much as those with one: a
// prefix that a manager owns must end in an error and not quietly start with the system's Wine.
TEST(WineRunner, EachPrefixStartsWithTheBuildItsManagerRecorded) {
  ovk::test::TempDir dir;
  const std::string home = dir / "home";
  struct Case {
    const char* name;
    // Kept as a function because the loop empties the temp folder before each case: files written
    // while the table is built would be gone by the time runnerOf looks for them.
    std::function<std::string()> setup;  // makes the layout, answers the prefix
    std::string wine;                    // WINE; "" leaves it unset
    Expected runner;                     // when error is empty
    std::string error;
  };
  // The names bind by position, so their order must follow the members of what managerFolders
  // returns. A swap between two members of the same type would still compile and only show up as
  // wrong paths.
  const auto [steam, ge, heroic, heroicFolder, lutrisData, bottles] = m::managerFolders(home);
  // This library lies outside the home, so it is the list written by listLibrary that ties it to
  // the Steam installation.
  const std::string lib = dir / "mnt/SteamLibrary";
  const std::string gtaPfx = lib + "/steamapps/compatdata/271590/pfx";
  const std::string heroicWine = heroic + "/tools/wine/Wine-GE-Proton8-26/bin/wine";
  const std::string heroicProton = heroic + "/tools/proton/GE-Proton9-5/proton";
  const std::string lutrisWine = lutrisData + "/runners/wine/wine-ge-8-26-x86_64/bin/wine";
  const std::string flatpakBottles = home + "/.var/app/com.usebottles.bottles/data/bottles";
  // Cases that need Steam's own folder or the second library call this first. It captures by
  // reference, as do the setups below, so the strings above must outlive the loop that runs them.
  auto listLibrary = [&] {
    m::writeProgram(steam + "/steam.sh");
    ovk::test::writeFile(steam + "/steamapps/libraryfolders.vdf",
                         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + home +
                             "/.steam/steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + lib + "\"\n\t}\n}\n");
  };
  // GTA V's prefix in the second library, its config_info naming the GE
  // build at `recorded`; that build installed in compatibilitytools.d.
  auto geInstalled = [&](const std::string& recorded) {
    // The build is always written to `ge`, whatever `recorded` says. Passing `ge` gives a record
    // that is right, while passing dir/old/GE-Proton9-2 gives one that points nowhere, with the
    // build still to be found by its name.
    listLibrary();
    m::writeProgram(ge + "/proton");
    return m::steamPrefix(lib, "271590", "GE-Proton9-2", recorded);
  };
  // Shared by the case whose record is right and the one whose build has moved: both must end at
  // the same program with the same variables.
  const Expected geRun =
      protonRun("Steam", "GE-Proton9-2", ge + "/proton", lib + "/steamapps/compatdata/271590", steam);
  const std::vector<Case> cases = {
      {"~/.wine, which nobody manages: the system's wine", [&] { return home + "/.wine"; }, "",
       wineRun("", "wine", "wine", home + "/.wine"), ""},
      {"a prefix of its own in ~/Games: the system's wine", [&] { return home + "/Games/gta-v"; }, "",
       wineRun("", "wine", "wine", home + "/Games/gta-v"), ""},
      {"WINE wins even over Proton's records", [&] { return geInstalled(ge); }, "/opt/wine-9/bin/wine",
       wineRun("WINE", "/opt/wine-9/bin/wine", "/opt/wine-9/bin/wine", gtaPfx), ""},
      {"Steam: the GE build config_info names, run as `proton run` with Steam's variables",
       [&] { return geInstalled(ge); }, "", geRun, ""},
      {"Steam: Valve's Proton in a library (files below dist/), a non-Steam game's prefix",
       [&] {
         // Here the recorded version "8.0-104" and the folder "Proton 8.0" differ, so the runner's
         // name has to come from the one and its program from the other. The number 3141592653 is
         // above 2147483647 and would not fit a signed 32-bit integer.
         listLibrary();
         m::writeProgram(lib + "/steamapps/common/Proton 8.0/proton");
         return m::steamPrefix(lib, "3141592653", "8.0-104", lib + "/steamapps/common/Proton 8.0", true);
       },
       "",
       protonRun("Steam", "8.0-104", lib + "/steamapps/common/Proton 8.0/proton",
                 lib + "/steamapps/compatdata/3141592653", steam),
       ""},
      {"Steam: the build moved since; one of the same name in compatibilitytools.d",
       [&] { return geInstalled(dir / "old/GE-Proton9-2"); }, "", geRun, ""},
      {"Steam: the recorded build is gone",
       [&] {
         // The same records as geInstalled writes, but without the program: the record alone must
         // not yield a runner.
         listLibrary();
         return m::steamPrefix(lib, "271590", "GE-Proton9-2", ge);
       },
       "",
       {},
       notInstalled("Proton", "GE-Proton9-2", "Steam", gtaPfx)},
      {"Steam: a prefix with no records of its Proton",
       [&] {
         // Only a file inside drive_c is made, neither a record nor a library list, so the place
         // below steamapps/compatdata is what is left to tell that the prefix is Steam's.
         ovk::test::writeFile(gtaPfx + "/drive_c/users/steamuser/.keep", "");
         return gtaPfx;
       },
       "",
       {},
       "Steam belum mencatat versi Proton untuk prefiks " + gtaPfx +
           ". Jalankan gamenya sekali lewat Steam, atau sebutkan program Wine di variabel WINE."},
      {"Lutris: the game file's Wine version",
       [&] {
         m::writeProgram(lutrisWine);
         m::lutrisGame(lutrisData + "/games", "fivem", home + "/Games/fivem", "wine-ge-8-26-x86_64");
         return home + "/Games/fivem";
       },
       "", wineRun("Lutris", "wine-ge-8-26-x86_64", lutrisWine, home + "/Games/fivem"), ""},
      {"Lutris: an older game file without a version; Lutris' own Wine setting",
       [&] {
         // The prefix lies outside ~/Games, so the game file is what ties it to Lutris. That file
         // carries no version, which leaves the one in wine.yml to decide.
         m::writeProgram(lutrisWine);
         m::lutrisGame(home + "/.config/lutris/games", "fivem", dir / "prefixes/fivem", "");
         ovk::test::writeFile(home + "/.config/lutris/runners/wine.yml", "wine:\n  version: \"wine-ge-8-26-x86_64\"\n");
         return dir / "prefixes/fivem";
       },
       "", wineRun("Lutris", "wine-ge-8-26-x86_64", lutrisWine, dir / "prefixes/fivem"), ""},
      {"Lutris: its name for the system's Wine",
       [&] {
         // No Wine program is written here: "system" must give the bare command "wine" rather than
         // a search for a build of that name, which would end in the not-installed error.
         m::lutrisGame(lutrisData + "/games", "fivem", home + "/Games/fivem", "system");
         return home + "/Games/fivem";
       },
       "", wineRun("Lutris", "system", "wine", home + "/Games/fivem"), ""},
      {"Lutris: a prefix of ~/Games whose recorded Wine is gone is no plain prefix",
       [&] {
         // An unclaimed prefix in ~/Games gets the system's Wine, as the second case shows. Once a
         // game file claims the folder that fallback must not apply, even though the recorded
         // build is missing.
         m::lutrisGame(lutrisData + "/games", "fivem", home + "/Games/fivem", "lutris-7.2-2-x86_64");
         return home + "/Games/fivem";
       },
       "",
       {},
       notInstalled("Wine", "lutris-7.2-2-x86_64", "Lutris", home + "/Games/fivem")},
      {"Heroic: the game's Wine build",
       [&] {
         m::writeProgram(heroicWine);
         m::heroicGame(heroic, "fivem-7Hs2", heroicFolder, heroicWine, "Wine-GE-Proton8-26", "wine");
         return heroicFolder;
       },
       "", wineRun("Heroic", "Wine-GE-Proton8-26", heroicWine, heroicFolder), ""},
      {"Heroic: a Proton build, whose prefix is <folder>/pfx",
       [&] {
         // Steam's files are needed although Heroic owns the prefix, because a Proton build is
         // also handed Steam's folder in STEAM_COMPAT_CLIENT_INSTALL_PATH. The data path is
         // Heroic's folder without "/pfx".
         listLibrary();
         m::writeProgram(heroicProton);
         m::heroicGame(heroic, "fivem-7Hs2", heroicFolder, heroicProton, "Proton - GE-Proton9-5", "proton");
         return heroicFolder + "/pfx";
       },
       "", protonRun("Heroic", "Proton - GE-Proton9-5", heroicProton, heroicFolder, steam), ""},
      {"Heroic: the recorded build is gone",
       [&] {
         m::heroicGame(heroic, "fivem-7Hs2", heroicFolder, heroicWine, "Wine-GE-Proton8-26", "wine");
         return heroicFolder;
       },
       "",
       {},
       notInstalled("Wine", "Wine-GE-Proton8-26", "Heroic", heroicFolder)},
      {"Heroic: a prefix of its folder no game claims",
       [&] { return heroicFolder; },
       "",
       {},
       "Heroic tidak mencatat versi Wine untuk prefiks " + heroicFolder +
           ". Pilih versi Wine untuk gamenya di Heroic, atau sebutkan program Wine di variabel WINE."},
      {"Bottles: the bottle's runner",
       [&] {
         m::writeProgram(bottles + "/runners/soda-7.0-9/bin/wine");
         return m::bottle(bottles + "/bottles", "FiveM", "soda-7.0-9");
       },
       "", wineRun("Bottles", "soda-7.0-9", bottles + "/runners/soda-7.0-9/bin/wine", bottles + "/bottles/FiveM"), ""},
      {"Bottles' Flatpak: a Proton runner (bin/ below files/)",
       [&] {
         // Although the runner is a Proton build, it is expected to start through its inner wine
         // program with WINEPREFIX and not as `proton run`.
         m::writeProgram(flatpakBottles + "/runners/GE-Proton9-2/files/bin/wine");
         return m::bottle(flatpakBottles + "/bottles", "gta", "GE-Proton9-2");
       },
       "",
       wineRun("Bottles", "GE-Proton9-2", flatpakBottles + "/runners/GE-Proton9-2/files/bin/wine",
               flatpakBottles + "/bottles/gta"),
       ""},
      {"Bottles: its name for the system's Wine",
       [&] { return m::bottle(bottles + "/bottles", "FiveM", "sys-wine-9.0"); }, "",
       wineRun("Bottles", "sys-wine-9.0", "wine", bottles + "/bottles/FiveM"), ""},
      {"Bottles: the runner is gone",
       [&] { return m::bottle(bottles + "/bottles", "FiveM", "caffe-9.7"); },
       "",
       {},
       notInstalled("Runner", "caffe-9.7", "Bottles", bottles + "/bottles/FiveM")},
      {"Bottles: a runner named to climb out of the runners' folder is none",
       [&] {
         // Puts a real program where a plain join would lead: runners/../bin/wine is bottles' own
         // bin/wine. Without it the case would pass merely because nothing was found.
         m::writeProgram(bottles + "/bin/wine");
         return m::bottle(bottles + "/bottles", "FiveM", "..");
       },
       "",
       {},
       notInstalled("Runner", "..", "Bottles", bottles + "/bottles/FiveM")},
      {"a prefix elsewhere that nobody claims",
       [&] { return dir / "prefixes/x"; },
       "",
       {},
       "Tidak ada pengelola game yang mencatat Wine untuk prefiks " + (dir / "prefixes/x") +
           ". Sebutkan program Wine di variabel WINE."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from nothing, since a game file or build left by an earlier one could
    // claim the same prefix; several cases share home/Games/fivem. The home goes with the rest and
    // has to be made again.
    ASSERT_TRUE(ovk::platform::removeAll(dir.path()));
    ASSERT_TRUE(ovk::platform::makeDirs(home));
    // Lives until the end of the round, so the variables still hold when runnerOf reads them. A
    // WINE set on the developer's machine would otherwise win over every record.
    ovk::test::EnvOverride env{
        {"HOME", home}, {"WINE", c.wine}, {"WINEPREFIX", ""}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    const std::string prefix = c.setup();
    auto runner = w::runnerOf(prefix);
    if (!c.error.empty()) {
      // The name is read only if the assertion fails, which is when a runner exists. A failure
      // also leaves the test, so the next line never asks a successful result for its error.
      ASSERT_FALSE(runner) << runner->name;
      EXPECT_EQ(runner.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(runner) << runner.error().message;
    EXPECT_EQ(runner->manager, c.runner.manager);
    EXPECT_EQ(runner->name, c.runner.name);
    // Both this and the environment are vectors, so order counts: "run" after the program, and
    // STEAM_COMPAT_DATA_PATH before STEAM_COMPAT_CLIENT_INSTALL_PATH.
    EXPECT_EQ(runner->command, c.runner.command);
    EXPECT_EQ(runner->environment, c.runner.environment);
  }
}
