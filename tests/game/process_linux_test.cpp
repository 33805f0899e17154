// What only the Linux launcher does with processes: it sees a FiveM that
// Wine started under its Windows name, runs programs through the POSIX
// runner, and starts FiveM through `wine` from PATH or WINE (a wine that
// cannot start is the portable RealLaunch.RefusedLaunchIsReported).
#include <gtest/gtest.h>

#include "game/launch.h"
#include "game/service.h"
#include "process_helpers.h"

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
