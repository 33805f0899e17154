// The process check and the launch through the real game code, with real
// processes and the system's programs as each system has them (the stand-ins
// of process_helpers.h).
#include <gtest/gtest.h>

#include <memory>

#include "game/launch.h"
#include "game/service.h"
#include "process_helpers.h"
#include "settings/store.h"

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

// The system's runner, with a stand-in FiveM.exe started right after the
// first process list is taken (and seen in the list before the caller goes
// on): FiveM started by the player while a connect is under way.
class FiveMStartsAfterTheFirstCheck : public platform::ProcessRunner {
 public:
  explicit FiveMStartsAfterTheFirstCheck(std::string dir) : dir_(std::move(dir)) {}
  Result<std::string> processList() override {
    auto list = system_->processList();
    if (!fivem_) {
      fivem_ = std::make_unique<gametest::FakeFiveM>(dir_);
      EXPECT_TRUE(fivem_->started());
      EXPECT_TRUE(gametest::fiveMRunningBecomes(*system_, true));
    }
    return list;
  }
  Result<platform::RunOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override {
    return system_->run(argv, timeout);
  }
  Status startDetached(const std::vector<std::string>& argv, std::string_view workDir) override {
    return system_->startDetached(argv, workDir);
  }
  Status openProgram(const platform::ProgramLaunch& launch) override { return system_->openProgram(launch); }

 private:
  std::shared_ptr<platform::ProcessRunner> system_ = platform::systemProcessRunner();
  std::string dir_;
  std::unique_ptr<gametest::FakeFiveM> fivem_;
};

// A connect looks once whether FiveM runs, and its answer says what it
// wrote: FiveM started after that look never gives "applied" over a file
// left as it was.
TEST(RealConnect, AppliedSaysWhatWasWritten) {
  TempDir dir;
  gametest::SystemStandIns system(dir.path());
  gametest::EnvOverride env({{"APPDATA", dir / "roaming"}, {"LOCALAPPDATA", dir / "local"}});
  const std::string app = platform::joinPath(dir / "local", "FiveM", "FiveM.app");
  const std::string cfg = platform::joinPath(dir / "roaming", "CitizenFX", "fivem.cfg");
  gametest::writeFile(platform::joinPath(app, "CitizenFX.ini"), "");
  gametest::writeFile(platform::joinPath(dir / "local", "FiveM", "FiveM.exe"), "");
  gametest::writeFile(cfg, "a\r\n");
  auto store = settings::NewStore(dir / "settings.json");
  ASSERT_TRUE(store) << store.error().message;
  ASSERT_TRUE((*store)->Set(settings::kNickname, std::string("Raka")));
  ASSERT_TRUE((*store)->Set(settings::kAlwaysNickname, true));
  const std::string gate = "gate.example.id:30120";
  const std::string launch = gametest::SystemStandIns::expectedLaunch(gameInstallation(app), gate);

  GameService svc(nullptr, *store, std::make_shared<FiveMStartsAfterTheFirstCheck>(dir / "running"));
  auto applied = svc.ConnectToGate(gate);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_TRUE(*applied) << "FiveM was closed when the connect looked";
  EXPECT_EQ(gametest::readFile(cfg), "a\r\nseta \"cl_nickname\" \"Raka\"\r\n");
  auto launched = system.launched();
  ASSERT_TRUE(launched.has_value()) << "the launch never reached the system";
  EXPECT_EQ(*launched, launch);

  // FiveM runs now: nothing is written, and the answer says so.
  system.forgetLaunch();
  gametest::writeFile(cfg, "a\r\n");
  applied = svc.ConnectToGate(gate);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_FALSE(*applied);
  EXPECT_EQ(gametest::readFile(cfg), "a\r\n");
  launched = system.launched();
  ASSERT_TRUE(launched.has_value()) << "the launch never reached the system";
  EXPECT_EQ(*launched, launch);
}

}  // namespace
}  // namespace ovk::game
