// The game commands end to end: the real host behind the dev host, with
// APPDATA, LOCALAPPDATA and PATH pointing into a temp folder.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "build_settings.h"
#include "process_helpers.h"

namespace ovk::game {
namespace {

using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;

class DevHost {
 public:
  explicit DevHost(const std::map<std::string, std::string>& env) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      execl(OVK_DEVHOST, OVK_DEVHOST, "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    char line[256] = {0};
    if (stdout_ && fgets(line, sizeof line, stdout_)) {
      std::string s(line);
      auto pos = s.rfind(':');
      if (pos != std::string::npos) port_ = std::atoi(s.c_str() + pos + 1);
    }
    if (port_ > 0) {
      client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
      client_->set_read_timeout(120, 0);
    }
  }
  ~DevHost() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
    if (stdout_) fclose(stdout_);
  }
  bool ready() const { return client_ != nullptr; }

  nlohmann::json call(const std::string& name, const nlohmann::json& args = nlohmann::json::array()) {
    nlohmann::json body{{"name", name}, {"args", args}};
    auto res = client_->Post("/call", body.dump(), "application/json");
    if (!res || res->status != 200) return nullptr;
    return nlohmann::json::parse(res->body, nullptr, false);
  }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  FILE* stdout_ = nullptr;
  std::unique_ptr<httplib::Client> client_;
};

class GameBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeDirs(bin));
    gametest::writeFakeWine(bin);
    writeFile(app + "/CitizenFX.ini", "");
    writeFile(dir / "local/FiveM/FiveM.exe", "");
    writeFile(cfg, "a\r\nunbindall\r\n");
    host = std::make_unique<DevHost>(std::map<std::string, std::string>{
        {"APPDATA", dir / "roaming"}, {"LOCALAPPDATA", dir / "local"}, {"PATH", bin + ":/usr/bin:/bin"}});
    ASSERT_TRUE(host->ready());
  }

  TempDir dir;
  std::string bin = dir / "bin";
  std::string app = dir / "local/FiveM/FiveM.app";
  std::string cfg = dir / "roaming/CitizenFX/fivem.cfg";
  std::unique_ptr<DevHost> host;
};

TEST_F(GameBridge, GateConnectWritesOnlyWhileFiveMIsClosed) {
  const std::string address = "fivem://connect/" + std::string(settings_build::kGateMainHost) + ":30120";
  const auto binds = nlohmann::json::parse(R"([{"input":"KEYBOARD","key":"f1","command":" e wave ","enabled":true}])");
  {
    gametest::FakeFiveM fivem(dir / "running");
    ASSERT_TRUE(fivem.started());
    // Stored while FiveM runs: nothing reaches fivem.cfg yet.
    auto r = host->call("fivem:setNickname", {"Raka", true});
    for (int i = 0; i < 600 && r["data"] != nlohmann::json{{"applied", false}}; ++i) {
      r = host->call("fivem:setNickname", {"Raka", true});  // until the new process shows in the list
    }
    EXPECT_EQ(r.dump(), R"({"data":{"applied":false},"ok":true})");
    EXPECT_EQ(host->call("fivem:saveBinds", nlohmann::json::array({binds})).dump(),
              R"({"data":{"applied":false},"ok":true})");

    auto c = host->call("gate:connect", {"main"});
    EXPECT_EQ(c.dump(), R"({"data":{"applied":false},"ok":true})");
    EXPECT_EQ(readFile(cfg), "a\r\nunbindall\r\n");
    EXPECT_TRUE(gametest::namesStartingWith(dir / "roaming/CitizenFX", "fivem.cfg.ovk-backup-").empty());
    ASSERT_TRUE(gametest::waitForFile(bin + "/wine-0.log"));
    auto rec = gametest::lines(readFile(bin + "/wine-0.log"));
    ASSERT_EQ(rec.size(), gametest::kWineRecLines);
    EXPECT_EQ(rec[gametest::kWineRecProgram], dir / "local/FiveM/FiveM.exe");
    EXPECT_EQ(rec[gametest::kWineRecConnect], address);
  }
  // FiveM closed: the stored nickname and bindings go in first, then the launch.
  auto c = host->call("gate:connect", {"main"});
  for (int i = 0; i < 600 && c["data"] != nlohmann::json{{"applied", true}}; ++i)
    c = host->call("gate:connect", {"main"});
  EXPECT_EQ(c.dump(), R"({"data":{"applied":true},"ok":true})");
  EXPECT_EQ(readFile(cfg), "a\r\nunbindall\r\nbind KEYBOARD F1 \"e wave\"\r\nseta \"cl_nickname\" \"Raka\"\r\n");
  ASSERT_TRUE(gametest::waitForFile(bin + "/wine-1.log"));
  EXPECT_EQ(gametest::lines(readFile(bin + "/wine-1.log"))[gametest::kWineRecConnect], address);

  EXPECT_EQ(host->call("gate:connect", {"third"})["error"], "Gerbang tidak dikenal");
  EXPECT_EQ(host->call("gate:connect", {nullptr})["error"], "Gerbang tidak dikenal");
  EXPECT_EQ(host->call("gate:connect")["error"], "Gerbang tidak valid");
  EXPECT_EQ(host->call("gate:connect", {1})["error"], "Gerbang tidak valid");
  EXPECT_EQ(host->call("fivem:nope")["error"], "Operasi game tidak dikenal.");
}

TEST_F(GameBridge, SecurityCheckListsLoadersWithTheirOwnCase) {
  writeFile(app + "/DINPUT8.dll", "");
  writeFile(app + "/plugins/ScriptHookV.dll", "");
  writeFile(app + "/plugins/notes.txt", "");
  auto r = host->call("security:check", {"ignored"});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["data"]["items"].dump(), R"(["DINPUT8.dll","plugins\\ScriptHookV.dll"])");
  EXPECT_EQ(r["data"]["note"],
            "Pemeriksaan lokal hanya melihat .asi, dinput8.dll, dan ScriptHookV.dll di folder FiveM/plugins. Temuan "
            "bukan bukti cheat; tidak ada file dihapus, diunggah, atau diblokir.");
}

}  // namespace
}  // namespace ovk::game
