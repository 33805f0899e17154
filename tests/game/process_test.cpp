#include <gtest/gtest.h>

#include "game/launch.h"
#include "game/service.h"
#include "process_helpers.h"

namespace ovk::game {
namespace {

using namespace std::chrono_literals;
using gametest::TempDir;

// Polls the real process list until it shows the wanted state.
bool becomes(platform::ProcessRunner& runner, bool running) {
  auto end = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    auto r = gameIsFiveMRunning(runner);
    if (r && *r == running) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

TEST(RealProcessCheck, SeesFiveMByImageName) {
  TempDir dir;
  auto runner = platform::systemProcessRunner();
  auto before = gameIsFiveMRunning(*runner);
  ASSERT_TRUE(before) << before.error().message;
  EXPECT_FALSE(*before);
  {
    gametest::FakeFiveM fivem(dir.path());
    ASSERT_TRUE(fivem.started());
    EXPECT_TRUE(becomes(*runner, true));
    GameService svc(nullptr, nullptr, runner);
    EXPECT_EQ(svc.RequireClosed().error().message, "Tutup FiveM dulu, lalu coba lagi.");
  }
  EXPECT_TRUE(becomes(*runner, false));
  // As Wine shows a Windows program, whichever Wine and prefix started it:
  // the program's Windows path, or its path inside the prefix, first.
  for (const std::string argv0 : {"C:\\Users\\dewi\\AppData\\Local\\FiveM\\FiveM_GTAProcess.exe",
                                  "/home/dewi/Games/gta-v/drive_c/users/steamuser/AppData/Local/FiveM/"
                                  "FiveM.app/data/cache/subprocess/FiveM_b3095_GTAProcess.exe"}) {
    SCOPED_TRACE(argv0);
    {
      gametest::FakeFiveM wine(dir.path(), argv0);
      ASSERT_TRUE(wine.started());
      EXPECT_TRUE(becomes(*runner, true));
    }
    EXPECT_TRUE(becomes(*runner, false));
  }
  GameService svc(nullptr, nullptr, runner);
  EXPECT_TRUE(svc.RequireClosed());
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

TEST(RealLaunch, WineStartsFiveMDetached) {
  TempDir dir;
  const std::string bin = dir / "bin";
  ASSERT_TRUE(platform::makeDirs(bin));
  gametest::writeFakeWine(bin);
  gametest::EnvOverride env({{"PATH", bin + ":/usr/bin:/bin"}, {"LOCALAPPDATA", dir / "local"}, {"WINE", ""}});
  const std::string app = dir / "Dewi's \u2019games/FiveM/FiveM.app";
  gametest::writeFile(app + "/CitizenFX.ini", "");
  gametest::writeFile(dir / "Dewi's \u2019games/FiveM/FiveM.exe", "");

  auto runner = platform::systemProcessRunner();
  ASSERT_TRUE(gameLaunchFiveM(*runner, gameInstallation(app), "gate.example.id:30120/join/abc123"));
  ASSERT_TRUE(gametest::waitForFile(bin + "/wine-0.log"));
  auto rec = gametest::lines(gametest::readFile(bin + "/wine-0.log"));
  ASSERT_EQ(rec.size(), gametest::kWineRecLines);
  EXPECT_NE(std::stoi(rec[gametest::kWineRecParent]), static_cast<int>(getpid()));  // not our child
  EXPECT_EQ(rec[gametest::kWineRecDir], dir / "Dewi's \u2019games/FiveM");
  EXPECT_EQ(rec[gametest::kWineRecProgram], dir / "Dewi's \u2019games/FiveM/FiveM.exe");
  EXPECT_EQ(rec[gametest::kWineRecConnect], "fivem://connect/gate.example.id:30120/join/abc123");
  // The intermediate child was reaped: nothing of the launch is left to us.
  int st;
  EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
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
      {"wine that cannot start", dir / "broken", "", "exec " + (dir / "broken/wine") + ": No such file or directory"},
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
