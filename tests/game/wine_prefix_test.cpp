// FiveM inside Wine prefixes: real prefix trees in a temp home with none of
// the Windows folder variables set, as a Linux player's machine has them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>

#include "game/config_file.h"
#include "game/launch.h"
#include "game/service.h"
#include "game_test_util.h"
#include "platform/env.h"
#include "settings/store.h"

namespace ovk::game {
namespace {

using gametest::TempDir;
using gametest::writeFile;

std::string unixUser() {
  passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : "";
}

// A home folder with no Windows folder variables, no WINEPREFIX and no XDG
// folders of its own: what a Linux player's session looks like.
class WineHome : public ::testing::Test {
 protected:
  std::string user(const std::string& prefix, const std::string& name) const { return prefixes.user(prefix, name); }
  void installFiveM(const std::string& prefix, const std::string& name) { prefixes.installFiveM(prefix, name); }
  void makeUser(const std::string& prefix, const std::string& name) {
    ASSERT_TRUE(platform::makeDirs(user(prefix, name) + "/AppData/Local"));
  }

  TempDir home;
  gametest::WineTree prefixes{home.path()};
  gametest::EnvOverride env{{"HOME", home.path()},  {"APPDATA", ""},        {"LOCALAPPDATA", ""},
                            {"USERPROFILE", ""},    {"WINEPREFIX", ""},     {"WINE", ""},
                            {"XDG_DATA_HOME", ""},  {"XDG_CONFIG_HOME", ""}};
};

TEST_F(WineHome, FiveMIsFoundInTheFirstPrefixThatHoldsIt) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string winePrefix;  // "" leaves it unset
    std::string where;       // the user folder that holds FiveM; "" for none
  };
  const std::string me = unixUser();
  const std::vector<Case> cases = {
      {"~/.wine for alice, beside the Unix user's own folder",
       [&] {
         makeUser(".wine", me);
         makeUser(".wine", "Public");
         installFiveM(".wine", "alice");
       },
       "", user(".wine", "alice")},
      {"the WINEPREFIX prefix of Proton's user wins over a game manager's",
       [&] {
         installFiveM("proton/pfx", "steamuser");
         installFiveM("Games/gta-v", "bob");
       },
       home / "proton/pfx", user("proton/pfx", "steamuser")},
      {"a Lutris prefix in ~/Games when ~/.wine has no FiveM",
       [&] {
         makeUser(".wine", me);
         ASSERT_TRUE(platform::makeDirs(home / "Games/a-empty/drive_c/users"));
         writeFile(home / "Games/notes.txt", "");
         installFiveM("Games/gta-v", "bob");
       },
       "", user("Games/gta-v", "bob")},
      {"a bottle of Bottles",
       [&] { installFiveM(".local/share/bottles/bottles/FiveM", "carol"); }, "",
       user(".local/share/bottles/bottles/FiveM", "carol")},
      {"two prefixes, only the second holds FiveM",
       [&] {
         makeUser("Games/a-other", "dan");
         writeFile(user("Games/a-other", "dan") + "/AppData/Local/FiveM/FiveM.exe", "");
         installFiveM(".local/share/bottles/bottles/b", "erin");
       },
       "", user(".local/share/bottles/bottles/b", "erin")},
      {"none: FiveM two levels below ~/Games is not searched for",
       [&] {
         makeUser(".wine", me);
         installFiveM("Games/heroic/Prefixes/gta", "fay");
       },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::removeAll(home.path()));
    ASSERT_TRUE(platform::makeDirs(home.path()));
    c.setup();
    gametest::EnvOverride prefix({{"WINEPREFIX", c.winePrefix}});
    auto store = settings::NewStore(home / ".config/ovk-launcher/settings.json");
    ASSERT_TRUE(store);
    GameService svc(nullptr, *store, std::make_shared<gametest::FakeRunner>());
    if (c.where.empty()) {
      // No FiveM anywhere: the default prefix's likeliest user stands, and
      // nothing is claimed to be there.
      const std::string fallback = user(".wine", me);
      EXPECT_EQ(svc.FiveMPath(), "");
      EXPECT_EQ(gameFindFiveMExe(""), "");
      EXPECT_EQ(*svc.cfxPath("fivem.cfg"), fallback + "/AppData/Roaming/CitizenFX/fivem.cfg");
      EXPECT_EQ(platform::gameFolders().userProfile, fallback);
      continue;
    }
    EXPECT_EQ(svc.FiveMPath(), c.where + "/AppData/Local/FiveM/FiveM.app");
    EXPECT_EQ(gameFindFiveMExe(svc.FiveMPath()), c.where + "/AppData/Local/FiveM/FiveM.exe");
    EXPECT_EQ(gameFindFiveMExe(""), c.where + "/AppData/Local/FiveM/FiveM.exe");
    EXPECT_EQ(*svc.cfxPath("fivem.cfg"), c.where + "/AppData/Roaming/CitizenFX/fivem.cfg");
    auto folders = platform::gameFolders();
    EXPECT_EQ(folders.localAppData, c.where + "/AppData/Local");
    EXPECT_EQ(folders.appData, c.where + "/AppData/Roaming");
    EXPECT_EQ(folders.userProfile, c.where);
  }
}

TEST_F(WineHome, UserFolderOfAPrefixWithoutFiveM) {
  // Proton's user when the prefix has no folder for the Unix user.
  makeUser(".wine", "steamuser");
  EXPECT_EQ(platform::gameFolders().userProfile, user(".wine", "steamuser"));
  // The Unix user's own folder before Proton's.
  makeUser(".wine", unixUser());
  EXPECT_EQ(platform::gameFolders().appData, user(".wine", unixUser()) + "/AppData/Roaming");
}

TEST_F(WineHome, SetVariablesWinEachForItsOwnFolder) {
  installFiveM(".wine", "alice");
  gametest::EnvOverride set({{"APPDATA", home / "roaming"}});
  auto folders = platform::gameFolders();
  EXPECT_EQ(folders.appData, home / "roaming");
  EXPECT_EQ(folders.localAppData, user(".wine", "alice") + "/AppData/Local");
  EXPECT_EQ(folders.userProfile, user(".wine", "alice"));
  // The launcher's own folders never follow the prefix.
  EXPECT_EQ(platform::localAppDataDir(), home / ".local/share");
  EXPECT_EQ(platform::userProfileDir(), home.path());
}

TEST_F(WineHome, AChosenFiveMAppBringsItsPrefixWhileItIsTheChosenOne) {
  installFiveM(".wine", "alice");
  installFiveM("Games/other", "bob");
  writeFile(home / "opt/FiveM/FiveM.app/CitizenFX.ini", "");
  writeFile(home / "opt/FiveM/FiveM.exe", "");
  auto store = settings::NewStore(home / ".config/ovk-launcher/settings.json");
  ASSERT_TRUE(store);
  auto runner = std::make_shared<gametest::FakeRunner>();
  GameService svc(nullptr, *store, runner);
  const std::string alice = user(".wine", "alice");
  const std::string bob = user("Games/other", "bob");

  const std::string chosen = bob + "/AppData/Local/FiveM/FiveM.app";
  ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, chosen));
  EXPECT_EQ(svc.FiveMPath(), chosen);
  EXPECT_EQ(*svc.cfxPath("fivem.cfg"), bob + "/AppData/Roaming/CitizenFX/fivem.cfg");
  ASSERT_TRUE(svc.LaunchFiveM(svc.FiveMPath(), "host:30120"));
  ASSERT_EQ(runner->launches.size(), 1u);
  EXPECT_EQ(runner->launches[0].program, bob + "/AppData/Local/FiveM/FiveM.exe");

  // Outside any prefix the configuration stays the default one.
  ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, home / "opt/FiveM/FiveM.app"));
  EXPECT_EQ(*svc.cfxPath("fivem.cfg"), alice + "/AppData/Roaming/CitizenFX/fivem.cfg");
  ASSERT_TRUE(svc.LaunchFiveM(svc.FiveMPath(), "host:30120"));
  EXPECT_EQ(runner->launches[1].program, home / "opt/FiveM/FiveM.exe");

  // A chosen folder that stops being FiveM's no longer brings its prefix.
  ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, chosen));
  ASSERT_TRUE(platform::removeFile(chosen + "/CitizenFX.ini"));
  EXPECT_EQ(svc.FiveMPath(), alice + "/AppData/Local/FiveM/FiveM.app");
  EXPECT_EQ(*svc.cfxPath("fivem.cfg"), alice + "/AppData/Roaming/CitizenFX/fivem.cfg");
}

}  // namespace
}  // namespace ovk::game
