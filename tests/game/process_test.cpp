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
  {
    // As Wine shows a Windows program: its Windows path as first argument.
    gametest::FakeFiveM wine(dir.path(), "C:\\Users\\dewi\\AppData\\Local\\FiveM\\FiveM_GTAProcess.exe");
    ASSERT_TRUE(wine.started());
    EXPECT_TRUE(becomes(*runner, true));
  }
  EXPECT_TRUE(becomes(*runner, false));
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
  gametest::EnvOverride env({{"PATH", bin + ":/usr/bin:/bin"}, {"LOCALAPPDATA", dir / "local"}});
  const std::string app = dir / "Dewi's \u2019games/FiveM/FiveM.app";
  gametest::writeFile(app + "/CitizenFX.ini", "");
  gametest::writeFile(dir / "Dewi's \u2019games/FiveM/FiveM.exe", "");

  auto runner = platform::systemProcessRunner();
  ASSERT_TRUE(gameLaunchFiveM(*runner, app, "gate.example.id:30120/join/abc123"));
  ASSERT_TRUE(gametest::waitForFile(bin + "/wine-0.log"));
  auto rec = gametest::lines(gametest::readFile(bin + "/wine-0.log"));
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_NE(std::stoi(rec[0]), static_cast<int>(getpid()));  // not our child
  EXPECT_EQ(rec[1], dir / "Dewi's \u2019games/FiveM");
  EXPECT_EQ(rec[2], dir / "Dewi's \u2019games/FiveM/FiveM.exe");
  EXPECT_EQ(rec[3], "fivem://connect/gate.example.id:30120/join/abc123");
  // The intermediate child was reaped: nothing of the launch is left to us.
  int st;
  EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RealLaunch, MissingOrBrokenWineIsReported) {
  TempDir dir;
  gametest::writeFile(dir / "FiveM/FiveM.exe", "");
  ASSERT_TRUE(platform::makeDirs(dir / "empty"));
  auto runner = platform::systemProcessRunner();
  {
    gametest::EnvOverride env({{"PATH", dir / "empty"}});
    auto st = gameLaunchFiveM(*runner, dir / "FiveM/FiveM.app", "host:30120");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "Gagal membuka FiveM melalui Windows:  (exec wine: not found on PATH)");
  }
  gametest::writeFile(dir / "broken/wine", "#!/nonexistent/interpreter\n");
  chmod((dir / "broken/wine").c_str(), 0755);
  gametest::EnvOverride env({{"PATH", dir / "broken"}});
  auto st = gameLaunchFiveM(*runner, dir / "FiveM/FiveM.app", "host:30120");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "Gagal membuka FiveM melalui Windows:  (exec " + (dir / "broken/wine") + ": No such file or directory)");
}

}  // namespace
}  // namespace ovk::game
