// The process check and the launch through the real game code, with real
// processes and the system's programs as each system has them (the stand-ins
// of process_helpers.h).
#include <gtest/gtest.h>

#include "game/launch.h"
#include "game/service.h"
#include "process_helpers.h"

namespace ovk::game {
namespace {

using namespace std::chrono_literals;
using gametest::TempDir;

TEST(RealProcessCheck, SeesFiveMByImageName) {
  TempDir dir;
  gametest::SystemStandIns system(dir.path());
  auto runner = platform::systemProcessRunner();
  auto before = gameIsFiveMRunning(*runner);
  ASSERT_TRUE(before) << before.error().message;
  EXPECT_FALSE(*before);
  {
    gametest::FakeFiveM fivem(dir.path());
    ASSERT_TRUE(fivem.started());
    EXPECT_TRUE(gametest::fiveMRunningBecomes(*runner, true));
    GameService svc(nullptr, nullptr, runner);
    EXPECT_EQ(svc.RequireClosed().error().message, "Tutup FiveM dulu, lalu coba lagi.");
  }
  EXPECT_TRUE(gametest::fiveMRunningBecomes(*runner, false));
  GameService svc(nullptr, nullptr, runner);
  EXPECT_TRUE(svc.RequireClosed());
}

// FiveM in a folder whose name holds an apostrophe and a typographic quote
// is handed to the system as that program, joining the gate, and nothing of
// the launch is left to the launcher.
TEST(RealLaunch, HandsFiveMToTheSystemDetached) {
  TempDir dir;
  gametest::SystemStandIns system(dir.path());
  gametest::EnvOverride env({{"LOCALAPPDATA", dir / "local"}});
  const std::string folder = platform::joinPath(dir.path(), "Dewi's \u2019games", "FiveM");
  const std::string app = platform::joinPath(folder, "FiveM.app");
  const std::string program = platform::joinPath(folder, "FiveM.exe");
  gametest::writeFile(platform::joinPath(app, "CitizenFX.ini"), "");
  gametest::writeFile(program, "");

  auto runner = platform::systemProcessRunner();
  const std::string gate = "gate.example.id:30120/join/abc123";
  const auto fivem = gameInstallation(app);
  EXPECT_EQ(fivem.program, program);
  auto st = gameLaunchFiveM(*runner, fivem, gate);
  ASSERT_TRUE(st) << st.error().message;
  auto launched = system.launched();
  ASSERT_TRUE(launched.has_value()) << "the launch never reached the system";
  EXPECT_EQ(*launched, gametest::SystemStandIns::expectedLaunch(fivem, gate));
  EXPECT_EQ(gametest::SystemStandIns::childrenLeft(), 0);
}

// A launch the system refuses is reported with the system's own words.
TEST(RealLaunch, RefusedLaunchIsReported) {
  TempDir dir;
  gametest::SystemStandIns system(dir.path());
  const std::string reason = system.refuseLaunch();
  FiveMInstallation fivem;
  fivem.program = platform::joinPath(dir.path(), "FiveM", "FiveM.exe");
  gametest::writeFile(fivem.program, "");
  auto runner = platform::systemProcessRunner();
  auto st = gameLaunchFiveM(*runner, fivem, "host:30120");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Gagal membuka FiveM melalui Windows:  (" + reason + ")");
}

}  // namespace
}  // namespace ovk::game
