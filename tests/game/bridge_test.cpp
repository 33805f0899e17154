// The game commands end to end: the real host behind the dev host, with
// APPDATA and LOCALAPPDATA pointing into a temp folder, a running FiveM.exe
// and the system programs of the launch as the stand-ins of
// process_helpers.h (a dev host under Wine finds them in the prefix's own
// System32, where Wine points every program's SystemRoot).
#include <gtest/gtest.h>

#include <memory>

#include "build_settings.h"
#include "devhost_process.h"
#include "process_helpers.h"

namespace ovk::game {
namespace {

using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;
using platform::joinPath;

class GameBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(joinPath(app, "CitizenFX.ini"), "");
    writeFile(joinPath(local, "FiveM", "FiveM.exe"), "");
    writeFile(cfg, "a\r\nunbindall\r\n");
    host = std::make_unique<test::DevHostProcess>(
        OVK_DEVHOST_PATH, std::map<std::string, std::string>{{"APPDATA", roaming}, {"LOCALAPPDATA", local}});
    ASSERT_TRUE(host->ready());
  }

  TempDir dir;
  // Before the dev host starts: it inherits what the stand-ins set.
  gametest::SystemStandIns system{dir.path()};
  std::string roaming = dir / "roaming";
  std::string local = dir / "local";
  std::string app = joinPath(local, "FiveM", "FiveM.app");
  std::string cfg = joinPath(roaming, "CitizenFX", "fivem.cfg");
  std::unique_ptr<test::DevHostProcess> host;
};

TEST_F(GameBridge, GateConnectWritesOnlyWhileFiveMIsClosed) {
  const std::string gate = std::string(settings_build::kGateMainHost) + ":30120";
  const std::string launch = gametest::SystemStandIns::expectedLaunch(gameInstallation(app), gate);
  const auto binds = nlohmann::json::parse(R"([{"input":"KEYBOARD","key":"f1","command":" e wave ","enabled":true}])");
  {
    gametest::FakeFiveM fivem(dir / "running");
    ASSERT_TRUE(fivem.started());
    // Stored while FiveM runs: nothing reaches fivem.cfg yet.
    auto r = host->callJSON("fivem:setNickname", {"Raka", true});
    for (int i = 0; i < 600 && r["data"] != nlohmann::json{{"applied", false}}; ++i) {
      r = host->callJSON("fivem:setNickname", {"Raka", true});  // until the new process shows in the list
    }
    EXPECT_EQ(r.dump(), R"({"data":{"applied":false},"ok":true})");
    EXPECT_EQ(host->callJSON("fivem:saveBinds", nlohmann::json::array({binds})).dump(),
              R"({"data":{"applied":false},"ok":true})");

    auto c = host->callJSON("gate:connect", {"main"});
    EXPECT_EQ(c.dump(), R"({"data":{"applied":false},"ok":true})");
    EXPECT_EQ(readFile(cfg), "a\r\nunbindall\r\n");
    EXPECT_TRUE(gametest::namesStartingWith(joinPath(roaming, "CitizenFX"), "fivem.cfg.ovk-backup-").empty());
    auto launched = system.launched();
    ASSERT_TRUE(launched.has_value()) << "the launch never reached the system";
    EXPECT_EQ(*launched, launch);
  }
  // FiveM closed: the stored nickname and bindings go in first, then the launch.
  system.forgetLaunch();
  auto c = host->callJSON("gate:connect", {"main"});
  for (int i = 0; i < 600 && c["data"] != nlohmann::json{{"applied", true}}; ++i)
    c = host->callJSON("gate:connect", {"main"});
  EXPECT_EQ(c.dump(), R"({"data":{"applied":true},"ok":true})");
  EXPECT_EQ(readFile(cfg), "a\r\nunbindall\r\nbind KEYBOARD F1 \"e wave\"\r\nseta \"cl_nickname\" \"Raka\"\r\n");
  auto launched = system.launched();
  ASSERT_TRUE(launched.has_value()) << "the launch never reached the system";
  EXPECT_EQ(*launched, launch);

  EXPECT_EQ(host->callJSON("gate:connect", {"third"})["error"], "Gerbang tidak dikenal");
  EXPECT_EQ(host->callJSON("gate:connect", {nullptr})["error"], "Gerbang tidak dikenal");
  EXPECT_EQ(host->callJSON("gate:connect")["error"], "Gerbang tidak valid");
  EXPECT_EQ(host->callJSON("gate:connect", {1})["error"], "Gerbang tidak valid");
  EXPECT_EQ(host->callJSON("fivem:nope")["error"], "Operasi game tidak dikenal.");
}

TEST_F(GameBridge, SecurityCheckListsLoadersWithTheirOwnCase) {
  writeFile(joinPath(app, "DINPUT8.dll"), "");
  writeFile(joinPath(app, "plugins", "ScriptHookV.dll"), "");
  writeFile(joinPath(app, "plugins", "notes.txt"), "");
  auto r = host->callJSON("security:check", {"ignored"});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["data"]["items"].dump(), R"(["DINPUT8.dll","plugins\\ScriptHookV.dll"])");
  EXPECT_EQ(r["data"]["note"],
            "Pemeriksaan lokal hanya melihat .asi, dinput8.dll, dan ScriptHookV.dll di folder FiveM/plugins. Temuan "
            "bukan bukti cheat; tidak ada file dihapus, diunggah, atau diblokir.");
}

}  // namespace
}  // namespace ovk::game
