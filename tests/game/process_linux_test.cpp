// What only the Linux launcher does with processes: it sees a FiveM that
// Wine started under its Windows name, runs programs through the POSIX
// runner, and starts FiveM through `wine` from PATH or WINE (a wine that
// cannot start is the portable RealLaunch.RefusedLaunchIsReported).
#include <gtest/gtest.h>

#include <functional>

#include "game/launch.h"
#include "game/service.h"
#include "process_helpers.h"
#include "wine_managers.h"

namespace ovk::game {
namespace {

using namespace std::chrono_literals;
using gametest::TempDir;

// As Wine shows a Windows program, whichever Wine and prefix started it:
// the program's Windows path, or its path inside the prefix, first.
TEST(RealProcessCheck, SeesFiveMAsWineShowsIt) {
  TempDir dir;
  auto runner = platform::systemProcessRunner();
  for (const std::string argv0 : {"C:\\Users\\dewi\\AppData\\Local\\FiveM\\FiveM_GTAProcess.exe",
                                  "/home/dewi/Games/gta-v/drive_c/users/steamuser/AppData/Local/FiveM/"
                                  "FiveM.app/data/cache/subprocess/FiveM_b3095_GTAProcess.exe"}) {
    SCOPED_TRACE(argv0);
    {
      gametest::FakeFiveM wine(dir.path(), argv0);
      ASSERT_TRUE(wine.started());
      EXPECT_TRUE(gametest::fiveMRunningBecomes(*runner, true));
    }
    EXPECT_TRUE(gametest::fiveMRunningBecomes(*runner, false));
  }
}

TEST(RealProcessRunner, RunCapturesOutputStatusAndTimeout) {
  auto runner = platform::systemProcessRunner();
  auto out = runner->run({"sh", "-c", "echo out; echo err >&2; exit 3"}, 60s);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->output, "out\nerr\n");
  EXPECT_EQ(out->exitStatus, 3);
  EXPECT_FALSE(out->timedOut);
  EXPECT_EQ(platform::runFailure(*out, 60s), "exit status 3");

  auto slow = runner->run({"sh", "-c", "sleep 600 & sleep 600"}, 200ms);
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->timedOut);
  EXPECT_EQ(platform::runFailure(*slow, 200ms), "killed after 200 ms");

  // Closing its output does not end the time limit.
  auto quiet = runner->run({"sh", "-c", "exec >&- 2>&-; sleep 600"}, 200ms);
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->timedOut);

  auto missing = runner->run({"/nonexistent/program"}, 1s);
  ASSERT_FALSE(missing);
}

TEST(RealLaunch, MissingOrBrokenWineIsReported) {
  TempDir dir;
  gametest::writeFile(dir / "FiveM/FiveM.exe", "");
  ASSERT_TRUE(platform::makeDirs(dir / "empty"));
  gametest::writeFile(dir / "broken/wine", "#!/nonexistent/interpreter\n");
  chmod((dir / "broken/wine").c_str(), 0755);
  struct Case {
    const char* name;
    std::string path, wine, message;
  };
  const std::vector<Case> cases = {
      {"no wine on PATH", dir / "empty", "",
       "wine tidak ditemukan di PATH; pasang Wine, atau sebutkan programnya di variabel WINE"},
      {"WINE names a program not on PATH", dir / "broken", "wine-staging",
       "program WINE \"wine-staging\" tidak ditemukan di PATH"},
      {"WINE names a missing file", dir / "broken", dir / "missing/wine",
       "exec " + (dir / "missing/wine") + ": No such file or directory"},
  };
  auto runner = platform::systemProcessRunner();
  FiveMInstallation fivem;
  fivem.program = dir / "FiveM/FiveM.exe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gametest::EnvOverride env({{"PATH", c.path}, {"WINE", c.wine}});
    auto st = gameLaunchFiveM(*runner, fivem, "host:30120");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "Gagal membuka FiveM melalui Windows:  (" + c.message + ")");
  }
}

}  // namespace
}  // namespace ovk::game

namespace ovk::game {
namespace {

// FiveM starts under the Wine its prefix belongs to: a fixture per game
// manager with the files it keeps and a stand-in for the build it names,
// which writes down how it was started (arguments, working folder,
// WINEPREFIX, Steam's variables). The launcher's own environment carries a
// WINEPREFIX and Steam variables of another game, which must not reach it.
TEST(RealLaunch, EachPrefixStartsUnderItsManagersWine) {
  TempDir dir;
  const std::string home = dir / "home";
  const std::string lib = dir / "mnt/SteamLibrary";
  const auto [steam, ge, heroic, heroicFolder, lutris, bottles] = test::managers::managerFolders(home);
  const std::string lutrisBin = lutris + "/runners/wine/wine-ge-8-26-x86_64/bin";
  struct Case {
    const char* name;
    std::function<std::string()> setup;  // makes the layout; answers the prefix
    std::string recordDir;               // where the started runner writes down its start
    std::vector<std::string> record;     // from WINEPREFIX on; empty: no start, `error` instead
    std::string error;
  };
  const std::string exe = "/drive_c/users/steamuser/AppData/Local/FiveM/FiveM.exe";
  const std::string connect = "fivem://connect/host:30120";
  auto listLibrary = [&] { gametest::WineTree{home}.listSteamLibraries({steam, lib}); };
  // Started as a plain Wine: WINEPREFIX set, Steam's variables left out.
  auto wineStart = [&](const std::string& prefix) -> std::vector<std::string> {
    return {"WINEPREFIX=" + prefix, "STEAM_COMPAT_DATA_PATH=<unset>", "STEAM_COMPAT_CLIENT_INSTALL_PATH=<unset>",
            prefix + exe, connect};
  };
  const std::vector<Case> cases = {
      {"Steam's GTA V prefix: `proton run` of the recorded build",
       [&] {
         listLibrary();
         gametest::writeFakeWine(ge, "proton");
         return test::managers::steamPrefix(lib, "271590", "GE-Proton9-2", ge);
       },
       ge,
       {"WINEPREFIX=<unset>", "STEAM_COMPAT_DATA_PATH=" + lib + "/steamapps/compatdata/271590",
        "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + steam, "run", lib + "/steamapps/compatdata/271590/pfx" + exe, connect},
       ""},
      {"Lutris: the game file's Wine build",
       [&] {
         gametest::writeFakeWine(lutrisBin);
         test::managers::lutrisGame(lutris + "/games", "fivem", home + "/Games/fivem", "wine-ge-8-26-x86_64");
         return home + "/Games/fivem";
       },
       lutrisBin, wineStart(home + "/Games/fivem"), ""},
      {"Heroic: a Proton build for <folder>/pfx",
       [&] {
         gametest::writeFakeWine(heroic + "/tools/proton/GE-Proton9-5", "proton");
         test::managers::heroicGame(heroic, "fivem-7Hs2", heroicFolder, heroic + "/tools/proton/GE-Proton9-5/proton",
                                    "Proton - GE-Proton9-5", "proton");
         return heroicFolder + "/pfx";
       },
       heroic + "/tools/proton/GE-Proton9-5",
       {"WINEPREFIX=<unset>", "STEAM_COMPAT_DATA_PATH=" + heroicFolder, "STEAM_COMPAT_CLIENT_INSTALL_PATH=<unset>",
        "run", heroicFolder + "/pfx" + exe, connect},
       ""},
      {"Bottles: the bottle's runner",
       [&] {
         gametest::writeFakeWine(bottles + "/runners/soda-7.0-9/bin");
         return test::managers::bottle(bottles + "/bottles", "FiveM", "soda-7.0-9");
       },
       bottles + "/runners/soda-7.0-9/bin", wineStart(bottles + "/bottles/FiveM"), ""},
      {"~/.wine: the system's wine, found on PATH",
       [&] {
         gametest::writeFile(home + "/.wine/drive_c/users/steamuser/.keep", "");
         return home + "/.wine";
       },
       dir / "bin", wineStart(home + "/.wine"), ""},
      {"Bottles: a runner that is gone starts nothing, the system's wine neither",
       [&] { return test::managers::bottle(bottles + "/bottles", "FiveM", "caffe-9.7"); },
       dir / "bin",
       {},
       "Wine untuk FiveM tidak ditemukan: Runner \"caffe-9.7\" yang dicatat Bottles untuk prefiks " + bottles +
           "/bottles/FiveM tidak terpasang. Pasang lagi lewat Bottles, atau sebutkan program Wine di variabel WINE."},
      {"Steam: a Proton build that is gone",
       [&] {
         listLibrary();
         return test::managers::steamPrefix(lib, "271590", "GE-Proton9-2", ge);
       },
       dir / "bin",
       {},
       "Wine untuk FiveM tidak ditemukan: Proton \"GE-Proton9-2\" yang dicatat Steam untuk prefiks " + lib +
           "/steamapps/compatdata/271590/pfx tidak terpasang. Pasang lagi lewat Steam, atau sebutkan program Wine di "
           "variabel WINE."},
  };
  auto runner = platform::systemProcessRunner();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::removeAll(dir.path()));
    ASSERT_TRUE(platform::makeDirs(home));
    gametest::writeFakeWine(dir / "bin");
    gametest::EnvOverride env({{"HOME", home},
                               {"PATH", (dir / "bin") + ":/usr/bin:/bin"},
                               {"WINE", ""},
                               {"WINEPREFIX", dir / "other-game"},
                               {"STEAM_COMPAT_DATA_PATH", dir / "other-game"},
                               {"STEAM_COMPAT_CLIENT_INSTALL_PATH", dir / "other-steam"},
                               {"XDG_DATA_HOME", ""},
                               {"XDG_CONFIG_HOME", ""}});
    const std::string prefix = c.setup();
    FiveMInstallation fivem;
    fivem.program = prefix + exe;
    fivem.winePrefix = prefix;
    gametest::writeFile(fivem.program, "");
    auto st = gameLaunchFiveM(*runner, fivem, "host:30120");
    if (!c.error.empty()) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message, c.error);
      EXPECT_FALSE(gametest::exists(c.recordDir + "/wine-0.log"));
      continue;
    }
    ASSERT_TRUE(st) << st.error().message;
    ASSERT_TRUE(gametest::waitForFile(c.recordDir + "/wine-0.log"));
    auto rec = gametest::lines(gametest::readFile(c.recordDir + "/wine-0.log"));
    ASSERT_GT(rec.size(), std::size_t(gametest::kWineRecPrefix));
    EXPECT_EQ(rec[gametest::kWineRecDir], platform::parentPath(fivem.program));
    EXPECT_EQ(std::vector<std::string>(rec.begin() + gametest::kWineRecPrefix, rec.end()), c.record);
  }
}

}  // namespace
}  // namespace ovk::game
