// The real host behind the dev host on a Linux player's machine: no Windows
// folder variables, FiveM inside Wine prefixes of a temp home, and stand-in
// wine programs that record the prefix and arguments they were started with.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "build_settings.h"
#include "devhost_process.h"
#include "process_helpers.h"
#include "wine_managers.h"

namespace ovk::game {
namespace {

using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;

// Every entry below dir, as paths relative to it.
std::set<std::string> tree(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    out.insert(std::filesystem::relative(it->path(), dir).string());
  }
  return out;
}

class WineBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeDirs(bin));
    ASSERT_TRUE(platform::makeDirs(home));
    gametest::writeFakeWine(bin);
  }

  // The dev host with HOME as the only hint where FiveM is.
  std::unique_ptr<test::DevHostProcess> start(const std::string& wine = "") {
    auto host = std::make_unique<test::DevHostProcess>(
        OVK_DEVHOST_PATH, std::map<std::string, std::string>{{"HOME", home},
                                                             {"PATH", bin + ":/usr/bin:/bin"},
                                                             {"WINE", wine},
                                                             {"APPDATA", ""},
                                                             {"LOCALAPPDATA", ""},
                                                             {"USERPROFILE", ""},
                                                             {"WINEPREFIX", ""},
                                                             {"XDG_CONFIG_HOME", ""},
                                                             {"XDG_DATA_HOME", ""}});
    return host->ready() ? std::move(host) : nullptr;
  }
  std::string user(const std::string& prefix, const std::string& name) const { return prefixes.user(prefix, name); }
  void installFiveM(const std::string& prefix, const std::string& name) { prefixes.installFiveM(prefix, name); }
  std::vector<std::string> record(const std::string& log) {
    if (!gametest::waitForFile(log)) return {};
    return gametest::lines(readFile(log));
  }
  // Connects to the main gate: the stand-in Wine that writes `log` starts
  // FiveM's `program` in `prefix`, with the gate's address.
  void expectConnectStarts(test::DevHostProcess& host, const std::string& log, const std::string& prefix,
                           const std::string& program) {
    ASSERT_EQ(host.call("gate:connect", {"\"main\""})["ok"], true);
    auto rec = record(log);
    ASSERT_EQ(rec.size(), gametest::kWineRecLines);
    EXPECT_EQ(rec[gametest::kWineRecPrefix], "WINEPREFIX=" + prefix);
    EXPECT_EQ(rec[gametest::kWineRecProgram], program);
    EXPECT_EQ(rec[gametest::kWineRecConnect], address);
  }

  TempDir dir;
  std::string home = dir / "home";
  std::string bin = dir / "bin";
  gametest::WineTree prefixes{home};
  const std::string address = "fivem://connect/" + std::string(settings_build::kGateMainHost) + ":30120";
};

TEST_F(WineBridge, FiveMInTheDefaultPrefixIsFoundConfiguredAndStartedThere) {
  installFiveM(".wine", "alice");
  const std::string alice = user(".wine", "alice");
  auto host = start();
  ASSERT_TRUE(host);

  auto info = host->call("fivem:info", {});
  EXPECT_EQ(info["data"]["path"], alice + "/AppData/Local/FiveM/FiveM.app") << info.dump();
  EXPECT_EQ(info["data"]["running"], false);
  EXPECT_EQ(host->call("fivem:setNickname", {"\"Raka\"", "true"}).dump(), R"({"data":{"applied":true},"ok":true})");
  EXPECT_EQ(readFile(alice + "/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\nseta \"cl_nickname\" \"Raka\"\n");

  EXPECT_EQ(host->call("gate:connect", {"\"main\""}).dump(), R"({"data":{"applied":true},"ok":true})");
  auto rec = record(bin + "/wine-0.log");
  ASSERT_EQ(rec.size(), gametest::kWineRecLines);
  EXPECT_EQ(rec[gametest::kWineRecPrefix], "WINEPREFIX=" + home + "/.wine");
  EXPECT_EQ(rec[gametest::kWineRecProgram], alice + "/AppData/Local/FiveM/FiveM.exe");
  EXPECT_EQ(rec[gametest::kWineRecConnect], address);
  EXPECT_EQ(rec[gametest::kWineRecDir], alice + "/AppData/Local/FiveM");

  // The launcher's own files stay in the desktop's folders.
  EXPECT_TRUE(gametest::exists(home + "/.config/ovk-launcher/settings.json"));
  for (const auto& p : tree(home + "/.wine")) EXPECT_EQ(p.find("ovk-launcher"), std::string::npos) << p;
}

TEST_F(WineBridge, AChosenFiveMAppInAnotherPrefixStartsThroughTheWineNamedByWINE) {
  installFiveM(".wine", "alice");
  installFiveM("Games/gta-v", "steamuser");
  const std::string other = user("Games/gta-v", "steamuser");
  // Game managers name their own Wine build; the `wine` on PATH must not run.
  const std::string runner = dir / "runner";
  ASSERT_TRUE(platform::makeDirs(runner));
  gametest::writeFakeWine(runner, "wine-ge");
  auto host = start(runner + "/wine-ge");
  ASSERT_TRUE(host);

  const std::string chosen = other + "/AppData/Local/FiveM/FiveM.app";
  auto queued =
      host->http().Post("/dialog", nlohmann::json{{"kind", "folder"}, {"path", chosen}}.dump(), "application/json");
  ASSERT_TRUE(queued);
  EXPECT_EQ(host->call("fivem:pick", {})["data"], chosen);
  EXPECT_EQ(host->call("fivem:setNickname", {"\"Sekar\"", "true"})["data"]["applied"], true);
  EXPECT_EQ(readFile(other + "/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\nseta \"cl_nickname\" \"Sekar\"\n");
  EXPECT_EQ(readFile(user(".wine", "alice") + "/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\n");

  expectConnectStarts(*host, runner + "/wine-0.log", home + "/Games/gta-v", other + "/AppData/Local/FiveM/FiveM.exe");
  EXPECT_FALSE(gametest::exists(bin + "/wine-0.log"));
}

// FiveM installed into a folder of its own inside a prefix (drive_c/Games),
// not below a user folder: its settings are those of that prefix's user who
// holds FiveM's local folder, and it starts in that prefix, never in ~/.wine.
TEST_F(WineBridge, AChosenFiveMAppOutsideTheUserFoldersIsConfiguredAndStartedInItsPrefix) {
  installFiveM(".wine", "alice");
  passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  ASSERT_TRUE(platform::makeDirs(user("Games/gta-v", pw->pw_name) + "/AppData/Roaming"));
  const std::string steam = user("Games/gta-v", "steamuser");
  ASSERT_TRUE(platform::makeDirs(steam + "/AppData/Local/FiveM"));
  writeFile(steam + "/AppData/Roaming/CitizenFX/fivem.cfg", "unbindall\n");
  const std::string folder = home + "/Games/gta-v/drive_c/Games/FiveM";
  writeFile(folder + "/FiveM.app/CitizenFX.ini", "");
  writeFile(folder + "/FiveM.exe", "");
  auto host = start();
  ASSERT_TRUE(host);

  ASSERT_TRUE(host->http().Post("/dialog", nlohmann::json{{"kind", "folder"}, {"path", folder + "/FiveM.app"}}.dump(),
                                "application/json"));
  EXPECT_EQ(host->call("fivem:pick", {})["data"], folder + "/FiveM.app");
  EXPECT_EQ(host->call("fivem:setNickname", {"\"Sekar\"", "true"})["data"]["applied"], true);
  EXPECT_EQ(readFile(steam + "/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\nseta \"cl_nickname\" \"Sekar\"\n");
  EXPECT_EQ(readFile(user(".wine", "alice") + "/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\n");

  expectConnectStarts(*host, bin + "/wine-0.log", home + "/Games/gta-v", folder + "/FiveM.exe");
}

// What the path guards refuse is passed over by the search: a prefix reached
// through a link loses to the next prefix that works, for the folder shown,
// the settings written and the launch alike.
TEST_F(WineBridge, ALinkedPrefixIsPassedOverForTheNextThatWorks) {
  prefixes.home = dir / "elsewhere";
  installFiveM("pfx", "dewi");
  prefixes.home = home;
  ASSERT_TRUE(platform::makeDirs(home + "/Games"));
  ASSERT_EQ(symlink((dir / "elsewhere/pfx").c_str(), (home + "/Games/a-link").c_str()), 0);
  installFiveM("Games/b", "bob");
  const std::string bob = user("Games/b", "bob");
  auto host = start();
  ASSERT_TRUE(host);

  auto info = host->call("fivem:info", {});
  EXPECT_EQ(info["data"]["path"], bob + "/AppData/Local/FiveM/FiveM.app") << info.dump();
  auto settings = host->call("fivem:settings", {});
  EXPECT_EQ(settings["ok"], true) << settings.dump();
  EXPECT_EQ(host->call("fivem:setNickname", {"\"Raka\"", "true"})["data"]["applied"], true);
  EXPECT_EQ(readFile(bob + "/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\nseta \"cl_nickname\" \"Raka\"\n");
  EXPECT_EQ(readFile(dir / "elsewhere/pfx/drive_c/users/dewi/AppData/Roaming/CitizenFX/fivem.cfg"), "unbindall\n");

  expectConnectStarts(*host, bin + "/wine-0.log", home + "/Games/b", bob + "/AppData/Local/FiveM/FiveM.exe");
}

// Steam keeps GTA V's Proton prefix in whichever library holds the game;
// Steam's own list of libraries says where they are, and the prefix's own
// records which Proton made it: FiveM starts under that one, as Steam
// starts the game, and the settings panel says so before the connect.
TEST_F(WineBridge, FiveMInTheProtonPrefixOfGTAVIsFoundAndStartedByItsProton) {
  const std::string lib = dir / "mnt/SteamLibrary";
  // ~/.steam/steam is Steam's link to where it really lives.
  const std::string steam = home + "/.local/share/Steam";
  const std::string proton = steam + "/compatibilitytools.d/GE-Proton9-2";
  ASSERT_TRUE(platform::makeDirs(steam));
  ASSERT_TRUE(platform::makeDirs(home + "/.steam"));
  ASSERT_EQ(symlink(steam.c_str(), (home + "/.steam/steam").c_str()), 0);
  prefixes.listSteamLibraries({steam, lib});
  gametest::writeFakeWine(proton, "proton");
  const std::string pfx = test::managers::steamPrefix(lib, "271590", "GE-Proton9-2", proton);
  prefixes.home = lib;
  installFiveM("steamapps/compatdata/271590/pfx", "steamuser");
  prefixes.home = home;
  auto host = start();
  ASSERT_TRUE(host);

  auto info = host->call("fivem:info", {});
  EXPECT_EQ(info["data"]["path"], pfx + "/drive_c/users/steamuser/AppData/Local/FiveM/FiveM.app") << info.dump();
  EXPECT_EQ(info["data"]["wine"],
            (nlohmann::json{
                {"prefix", pfx}, {"manager", "Steam"}, {"name", "GE-Proton9-2"}, {"program", proton + "/proton"}}))
      << info.dump();
  ASSERT_EQ(host->call("gate:connect", {"\"main\""})["ok"], true);
  auto rec = record(proton + "/wine-0.log");
  ASSERT_EQ(rec.size(), gametest::kWineRecLines + 1);
  EXPECT_EQ(rec[gametest::kWineRecPrefix], "WINEPREFIX=<unset>");
  EXPECT_EQ(rec[gametest::kWineRecCompatData], "STEAM_COMPAT_DATA_PATH=" + lib + "/steamapps/compatdata/271590");
  EXPECT_EQ(rec[gametest::kWineRecCompatClient], "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + home + "/.steam/steam");
  EXPECT_EQ(rec[gametest::kWineRecProgram], "run");
  EXPECT_EQ(rec[gametest::kWineRecProgram + 1], pfx + "/drive_c/users/steamuser/AppData/Local/FiveM/FiveM.exe");
  EXPECT_EQ(rec[gametest::kWineRecConnect + 1], address);
  EXPECT_FALSE(gametest::exists(bin + "/wine-0.log"));
}

// A bottle whose runner Bottles no longer has: the panel and the connect
// name the missing runner, and the system's wine does not run in its place.
TEST_F(WineBridge, AManagersPrefixWithoutItsRunnerIsNotStartedWithAnotherWine) {
  const std::string bottles = home + "/.local/share/bottles";
  const std::string bottle = test::managers::bottle(bottles + "/bottles", "FiveM", "caffe-9.7");
  installFiveM(".local/share/bottles/bottles/FiveM", "steamuser");
  auto host = start();
  ASSERT_TRUE(host);

  const std::string missing =
      "Wine untuk FiveM tidak ditemukan: Runner \"caffe-9.7\" yang dicatat Bottles untuk prefiks " + bottle +
      " tidak terpasang. Pasang lagi lewat Bottles, atau sebutkan program Wine di variabel WINE.";
  auto info = host->call("fivem:info", {});
  EXPECT_EQ(info["data"]["wine"], (nlohmann::json{{"prefix", bottle}, {"error", missing}})) << info.dump();
  auto connect = host->call("gate:connect", {"\"main\""});
  EXPECT_EQ(connect["ok"], false);
  EXPECT_EQ(connect["error"], missing) << connect.dump();
  EXPECT_FALSE(gametest::exists(bin + "/wine-0.log"));

  // Once the runner is back, the bottle starts under it.
  gametest::writeFakeWine(bottles + "/runners/caffe-9.7/bin");
  expectConnectStarts(*host, bottles + "/runners/caffe-9.7/bin/wine-0.log", bottle,
                      user(".local/share/bottles/bottles/FiveM", "steamuser") + "/AppData/Local/FiveM/FiveM.exe");
}

TEST_F(WineBridge, NoFiveMAnywhereIsToldAndNothingIsWrittenIntoThePrefix) {
  passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  ASSERT_TRUE(platform::makeDirs(user(".wine", pw->pw_name) + "/AppData/Roaming"));
  ASSERT_TRUE(platform::makeDirs(home + "/Games/empty/drive_c/users/steamuser"));
  const auto before = tree(home);
  auto host = start();
  ASSERT_TRUE(host);

  auto info = host->call("fivem:info", {});
  // FiveM would be looked for in Wine's own prefix, started by the system's wine.
  EXPECT_EQ(
      info.dump(),
      nlohmann::json(
          {{"data",
            {{"path", nullptr},
             {"running", false},
             {"wine", {{"prefix", home + "/.wine"}, {"manager", ""}, {"name", "wine"}, {"program", bin + "/wine"}}}}},
           {"ok", true}})
          .dump());
  EXPECT_EQ(host->call("fivem:settings", {})["ok"], true);
  auto nick = host->call("fivem:setNickname", {"\"Raka\"", "true"});
  EXPECT_EQ(nick["ok"], false);
  auto connect = host->call("gate:connect", {"\"main\""});
  EXPECT_EQ(connect["ok"], false);
  EXPECT_FALSE(gametest::exists(bin + "/wine-0.log"));

  std::set<std::string> added;
  for (const auto& p : tree(home)) {
    if (!before.count(p)) added.insert(p);
  }
  for (const auto& p : added) EXPECT_TRUE(p.rfind(".config", 0) == 0 || p.rfind(".local", 0) == 0) << p;
}

}  // namespace
}  // namespace ovk::game
