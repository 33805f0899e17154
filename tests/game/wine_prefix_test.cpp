// FiveM inside Wine prefixes: real prefix trees in a temp home with none of
// the Windows folder variables set, as a Linux player's machine has them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>

#include "game/config_file.h"
#include "game/installation.h"
#include "game/launch.h"
#include "game/service.h"
#include "game_test_util.h"
#include "platform/env.h"
#include "settings/store.h"

namespace ovk::game {
namespace {

using gametest::TempDir;
using gametest::writeFile;

// The name comes from the password database by user id, not from an environment variable, so the
// overrides in the fixture cannot change it. It is copied into a string at once because getpwuid
// may reuse its storage on the next call. A user id without an entry gives "".
std::string unixUser() {
  passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_name : "";
}

// A home folder with no Windows folder variables, no WINEPREFIX and no XDG
// folders of its own: what a Linux player's session looks like.
class WineHome : public ::testing::Test {
 protected:
  // Prefixes are named relative to the temp home: user(".wine", "alice") is
  // <home>/.wine/drive_c/users/alice. The first test depends on that shape when it cuts a prefix
  // back out of a user folder.
  std::string user(const std::string& prefix, const std::string& name) const { return prefixes.user(prefix, name); }
  void installFiveM(const std::string& prefix, const std::string& name) { prefixes.installFiveM(prefix, name); }
  // Makes a user folder that the search can see but that holds no FiveM. A failed ASSERT here
  // leaves only this helper; the test that called it goes on.
  void makeUser(const std::string& prefix, const std::string& name) {
    ASSERT_TRUE(platform::makeDirs(user(prefix, name) + "/AppData/Local"));
  }
  // Both names are relative to the home, and the target comes first, as in symlink itself. The
  // parent folders of the new link are made beforehand because symlink does not create them.
  void link(const std::string& target, const std::string& name) {
    ASSERT_TRUE(platform::makeDirs(platform::parentPath(home / name)));
    ASSERT_EQ(symlink((home / target).c_str(), (home / name).c_str()), 0) << name;
  }

  // Has to stay the first member: prefixes and env both read home.path() in their initializers,
  // and members are built in the order they are declared. Destruction runs the other way, so the
  // folder outlives them both.
  TempDir home;
  gametest::WineTree prefixes{home.path()};
  // HOME points at the temp folder, so a real FiveM of whoever runs the tests stays out of the
  // results. With the XDG variables blank, the launcher's folders fall back to .config and
  // .local/share below that home.
  gametest::EnvOverride env{{"HOME", home.path()}, {"APPDATA", ""}, {"LOCALAPPDATA", ""},  {"USERPROFILE", ""},
                            {"WINEPREFIX", ""},    {"WINE", ""},    {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
};

// Every place a Linux player keeps FiveM, one fixture per layout: the value
// the game service answers, and the prefix FiveM is started in, are those of
// the first searched prefix holding a FiveM the path guards accept.
TEST_F(WineHome, FiveMIsFoundInTheFirstPrefixThatHoldsIt) {
  // The paths in a case are worked out while the list is built, but setup runs later, inside the
  // loop, once the home has been emptied. The lambdas capture by reference, so the locals they use
  // must be declared before the list and outlive it.
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string winePrefix;  // "" leaves it unset
    std::string where;       // the user folder that holds FiveM; "" for none
  };
  const std::string me = unixUser();
  // Relative to the root of a Steam library, so each case puts its own library folder in front.
  const std::string gtaV = "steamapps/compatdata/271590/pfx";
  const std::vector<Case> cases = {
      {"~/.wine for alice, beside the Unix user's own folder",
       [&] {
         // Neither of these two folders holds FiveM, so looking only at the Unix user's own folder
         // would miss alice.
         makeUser(".wine", me);
         makeUser(".wine", "Public");
         installFiveM(".wine", "alice");
       },
       "", user(".wine", "alice")},
      {"the WINEPREFIX prefix of Proton's user wins over a game manager's",
       [&] {
         // Both prefixes hold a complete FiveM, so only the order of the search decides between
         // them.
         installFiveM("proton/pfx", "steamuser");
         installFiveM("Games/gta-v", "bob");
       },
       home / "proton/pfx", user("proton/pfx", "steamuser")},
      {"a Lutris prefix in ~/Games when ~/.wine has no FiveM",
       [&] {
         // Three things to get past before gta-v: a prefix whose user has no FiveM, a prefix with
         // no user folders, and a plain file where a prefix folder might be expected.
         makeUser(".wine", me);
         ASSERT_TRUE(platform::makeDirs(home / "Games/a-empty/drive_c/users"));
         writeFile(home / "Games/notes.txt", "");
         installFiveM("Games/gta-v", "bob");
       },
       "", user("Games/gta-v", "bob")},
      {"a bottle of Bottles", [&] { installFiveM(".local/share/bottles/bottles/FiveM", "carol"); }, "",
       user(".local/share/bottles/bottles/FiveM", "carol")},
      {"two prefixes, only the second holds FiveM",
       [&] {
         makeUser("Games/a-other", "dan");
         // FiveM.exe without a FiveM.app folder beside it does not count as an installation, so
         // this prefix must not end the search.
         writeFile(user("Games/a-other", "dan") + "/AppData/Local/FiveM/FiveM.exe", "");
         installFiveM(".local/share/bottles/bottles/b", "erin");
       },
       "", user(".local/share/bottles/bottles/b", "erin")},
      {"a prefix of Heroic", [&] { installFiveM("Games/Heroic/Prefixes/Grand Theft Auto V", "fay"); }, "",
       user("Games/Heroic/Prefixes/Grand Theft Auto V", "fay")},
      {"a bottle of the Flatpak of Bottles",
       [&] { installFiveM(".var/app/com.usebottles.bottles/data/bottles/bottles/gta", "gus"); }, "",
       user(".var/app/com.usebottles.bottles/data/bottles/bottles/gta", "gus")},
      {"GTA V's Proton prefix in the second Steam library; the first is gone; BOM and CR LF",
       [&] {
         // The folder "gone" is listed but never created: a missing library has to be skipped, not
         // end the reading of the list.
         prefixes.listSteamLibraries({home / "gone", home / "lib2"}, "\r\n", true);
         installFiveM("lib2/" + gtaV, "steamuser");
       },
       "", user("lib2/" + gtaV, "steamuser")},
      {"a Steam library whose path Steam wrote with escaped backslashes",
       [&] {
         // In C++ source this is a single backslash, which Linux allows in a file name, so the
         // folder really is called odd\lib. If the reader left the doubled backslash of the list
         // as it is, it would look for a folder that does not exist.
         prefixes.listSteamLibraries({home / "odd\\lib"});
         installFiveM("odd\\lib/" + gtaV, "steamuser");
       },
       "", user("odd\\lib/" + gtaV, "steamuser")},
      {"a Steam library as older Steam clients listed it",
       [&] {
         // Written by hand because the layout differs: here the library path is itself the value
         // of the numbered key. The entry "TimeNextStatsReport" also has a plain string value, but
         // that value is not a library.
         writeFile(
             home / ".steam/steam/steamapps/libraryfolders.vdf",
             "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"" + (home / "old") + "\"\n}\n");
         installFiveM("old/" + gtaV, "steamuser");
       },
       "", user("old/" + gtaV, "steamuser")},
      {"a prefix reached through a link is passed over for the next that works",
       [&] {
         // The target is a complete installation outside the searched places, so the link is the
         // only reason to refuse it.
         installFiveM("elsewhere/pfx", "dewi");
         link("elsewhere/pfx", "Games/a-link");
         installFiveM("Games/b", "bob");
       },
       "", user("Games/b", "bob")},
      {"a WINEPREFIX reached through a link is passed over too",
       [&] {
         installFiveM("elsewhere/pfx", "dewi");
         link("elsewhere/pfx", "link-pfx");
         installFiveM("Games/c", "cici");
       },
       home / "link-pfx", user("Games/c", "cici")},
      {"a prefix whose user folder is a link is passed over",
       [&] {
         // The prefix folder itself is real here and the link sits further down, at the user
         // folder. A check of the prefix folder alone would let it through.
         installFiveM("elsewhere/pfx", "dewi");
         ASSERT_TRUE(platform::makeDirs(home / "Games/a/drive_c/users"));
         link("elsewhere/pfx/drive_c/users/dewi", "Games/a/drive_c/users/dewi");
         installFiveM("Games/b", "bob");
       },
       "", user("Games/b", "bob")},
      {"a prefix of Heroic below its default Wine setting",
       [&] { installFiveM("Games/Heroic/Prefixes/default/FiveM", "steamuser"); }, "",
       user("Games/Heroic/Prefixes/default/FiveM", "steamuser")},
      {"a Proton prefix of Heroic: <game>/pfx",
       [&] {
         // The game's own folder has no drive_c, only the pfx folder below it, so the prefix lies
         // one level deeper than in the case before.
         ASSERT_TRUE(platform::makeDirs(home / "Games/Heroic/Prefixes/default/FiveM"));
         installFiveM("Games/Heroic/Prefixes/default/FiveM/pfx", "steamuser");
       },
       "", user("Games/Heroic/Prefixes/default/FiveM/pfx", "steamuser")},
      {"GTA V's Proton prefix in a library of the Flatpak of Steam",
       [&] {
         // The last argument moves Steam's own folder, and with it the library list, to where the
         // Flatpak keeps it. The library itself still lies directly in the home.
         prefixes.listSteamLibraries({home / "flat-lib"}, "\n", false,
                                     ".var/app/com.valvesoftware.Steam/.local/share/Steam");
         installFiveM("flat-lib/" + gtaV, "steamuser");
       },
       "", user("flat-lib/" + gtaV, "steamuser")},
      {"FiveM added to Steam as a non-Steam game, after another game's prefix",
       [&] {
         // Prefix 12210 holds FiveM and is still passed over, 2147483648 is searched in vain, and
         // 3141592653 is the answer. Both large ids are above 2147483647, the top of a signed
         // 32-bit int, so storing them in one would lose their value.
         prefixes.listSteamLibraries({home / "lib"});
         installFiveM("lib/steamapps/compatdata/12210/pfx", "steamuser");
         makeUser("lib/steamapps/compatdata/2147483648/pfx", "steamuser");
         installFiveM("lib/steamapps/compatdata/3141592653/pfx", "steamuser");
       },
       "", user("lib/steamapps/compatdata/3141592653/pfx", "steamuser")},
      {"none: FiveM two levels below ~/Games is not searched for",
       [&] {
         // The cases without FiveM make this folder so that the Unix user is the one the fallback
         // settles on in the default prefix.
         makeUser(".wine", me);
         installFiveM("Games/lutris/prefixes/gta", "fay");
       },
       "", ""},
      {"none: the Proton prefix of another game, and a library Steam does not list",
       [&] {
         // Each of the two installations fails for one reason only: the first is in a listed
         // library but under another game's id, the second has the right id in a library missing
         // from the list.
         makeUser(".wine", me);
         prefixes.listSteamLibraries({home / "lib"});
         installFiveM("lib/steamapps/compatdata/12210/pfx", "steamuser");
         installFiveM("unlisted/" + gtaV, "steamuser");
       },
       "", ""},
      {"none: only a linked prefix holds FiveM",
       [&] {
         makeUser(".wine", me);
         installFiveM("elsewhere/pfx", "dewi");
         link("elsewhere/pfx", "Games/gta");
       },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders left by one case could answer the next one, so the home is emptied and then made
    // again under the same path, which HOME still names.
    ASSERT_TRUE(platform::removeAll(home.path()));
    ASSERT_TRUE(platform::makeDirs(home.path()));
    c.setup();
    // The player names the Wine: the launch below is about the prefix alone
    // (each manager's own Wine is the runner tests' business).
    gametest::EnvOverride prefix({{"WINEPREFIX", c.winePrefix}, {"WINE", "wine"}});
    // The settings file went with the old home, so no FiveM folder is chosen and the result comes
    // from the search alone.
    auto store = settings::NewStore(home / ".config/ovk-launcher/settings.json");
    ASSERT_TRUE(store);
    auto runner = std::make_shared<gametest::FakeRunner>();
    GameService svc(nullptr, *store, runner);
    const FiveMInstallation fivem = svc.Installation();
    if (c.where.empty()) {
      // No FiveM anywhere: the default prefix's likeliest user stands, and
      // nothing is claimed to be there.
      const std::string fallback = user(".wine", me);
      EXPECT_EQ(fivem.appDir, "");
      EXPECT_EQ(fivem.program, "");
      EXPECT_EQ(fivem.citizenFX, fallback + "/AppData/Roaming/CitizenFX");
      EXPECT_EQ(fivem.userFolder, fallback);
      EXPECT_EQ(fivem.winePrefix, home / ".wine");
      EXPECT_EQ(svc.FiveMPath(), "");
      // With no program there is nothing to start: the launch reports failure and the runner is
      // never reached.
      EXPECT_FALSE(gameLaunchFiveM(*runner, fivem, "host:30120"));
      EXPECT_TRUE(runner->launches.empty());
      continue;
    }
    // Cuts at the first "/drive_c/": <home>/Games/gta-v/drive_c/users/bob gives
    // <home>/Games/gta-v.
    const std::string prefixOfIt = c.where.substr(0, c.where.find("/drive_c/"));
    EXPECT_EQ(fivem.appDir, c.where + "/AppData/Local/FiveM/FiveM.app");
    EXPECT_EQ(fivem.program, c.where + "/AppData/Local/FiveM/FiveM.exe");
    EXPECT_EQ(fivem.citizenFX, c.where + "/AppData/Roaming/CitizenFX");
    EXPECT_EQ(fivem.userFolder, c.where);
    EXPECT_EQ(fivem.winePrefix, prefixOfIt);
    EXPECT_EQ(svc.FiveMPath(), fivem.appDir);
    ASSERT_TRUE(gameLaunchFiveM(*runner, fivem, "host:30120"));
    ASSERT_EQ(runner->launches.size(), 1u);
    EXPECT_EQ(runner->launches[0].program, fivem.program);
    EXPECT_EQ(runner->launches[0].winePrefix, prefixOfIt);
    EXPECT_EQ(runner->launches[0].runner, std::vector<std::string>{"wine"});
    // The whole list is compared, so an extra variable fails too. This holds for the Proton
    // prefixes as well: with WINE named by the player, no Steam variables are added.
    EXPECT_EQ(runner->launches[0].environment,
              (std::vector<std::pair<std::string, std::string>>{{"WINEPREFIX", prefixOfIt}}));
  }
}

// The steps share one home and go from the weakest candidate to the strongest. In the reverse
// order the stronger folder would already be there and hide the weaker rule.
TEST_F(WineHome, UserFolderOfAPrefixWithoutFiveM) {
  // Proton's user when the prefix has no folder for the Unix user.
  makeUser(".wine", "steamuser");
  EXPECT_EQ(gameInstallation("").userFolder, user(".wine", "steamuser"));
  // The Unix user's own folder before Proton's.
  makeUser(".wine", unixUser());
  EXPECT_EQ(gameInstallation("").citizenFX, user(".wine", unixUser()) + "/AppData/Roaming/CitizenFX");
  // A user folder holding FiveM's local folder before both.
  ASSERT_TRUE(platform::makeDirs(user(".wine", "zed") + "/AppData/Local/FiveM"));
  // An empty FiveM folder is enough to put zed first; no FiveM.app is needed for this choice.
  EXPECT_EQ(gameInstallation("").userFolder, user(".wine", "zed"));
}

// Only APPDATA is set, so only the CitizenFX folder follows it. The application, the user folder
// and the prefix still come from the search.
TEST_F(WineHome, SetVariablesWinEachForItsOwnFolder) {
  installFiveM(".wine", "alice");
  gametest::EnvOverride set({{"APPDATA", home / "roaming"}});
  const auto fivem = gameInstallation("");
  EXPECT_EQ(fivem.citizenFX, home / "roaming/CitizenFX");
  EXPECT_EQ(fivem.appDir, user(".wine", "alice") + "/AppData/Local/FiveM/FiveM.app");
  EXPECT_EQ(fivem.userFolder, user(".wine", "alice"));
  EXPECT_EQ(fivem.winePrefix, home / ".wine");
  // The launcher's own folders never follow the prefix.
  EXPECT_EQ(platform::localAppDataDir(), home / ".local/share");
  EXPECT_EQ(platform::userProfileDir(), home.path());
}

// One service and one store serve all three steps, so each call to Installation must take up the
// current setting and the files as they are then.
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
  auto fivem = svc.Installation();
  EXPECT_EQ(fivem.appDir, chosen);
  EXPECT_EQ(*gameCFXPath("fivem.cfg", fivem), bob + "/AppData/Roaming/CitizenFX/fivem.cfg");
  ASSERT_TRUE(gameLaunchFiveM(*runner, fivem, "host:30120"));
  ASSERT_EQ(runner->launches.size(), 1u);
  EXPECT_EQ(runner->launches[0].program, bob + "/AppData/Local/FiveM/FiveM.exe");
  EXPECT_EQ(runner->launches[0].winePrefix, home / "Games/other");

  // Outside any prefix the configuration and the launch stay in the default one.
  ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, home / "opt/FiveM/FiveM.app"));
  fivem = svc.Installation();
  EXPECT_EQ(*gameCFXPath("fivem.cfg", fivem), alice + "/AppData/Roaming/CitizenFX/fivem.cfg");
  ASSERT_TRUE(gameLaunchFiveM(*runner, fivem, "host:30120"));
  // The runner keeps its earlier launches, so index 1 is this second one.
  EXPECT_EQ(runner->launches[1].program, home / "opt/FiveM/FiveM.exe");
  EXPECT_EQ(runner->launches[1].winePrefix, home / ".wine");

  // A chosen folder that stops being FiveM's no longer brings its prefix.
  ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, chosen));
  // The setting still names the folder, but without CitizenFX.ini it is no longer taken for FiveM,
  // and the search answers with alice again.
  ASSERT_TRUE(platform::removeFile(chosen + "/CitizenFX.ini"));
  fivem = svc.Installation();
  EXPECT_EQ(fivem.appDir, alice + "/AppData/Local/FiveM/FiveM.app");
  EXPECT_EQ(*gameCFXPath("fivem.cfg", fivem), alice + "/AppData/Roaming/CitizenFX/fivem.cfg");
  EXPECT_EQ(fivem.winePrefix, home / ".wine");
}

// FiveM installed into a folder of its own inside a prefix (drive_c/Games/
// FiveM), not below a user folder: the settings are those of a user of that
// very prefix, chosen as for a prefix without FiveM, and FiveM starts there.
TEST_F(WineHome, AChosenFiveMAppOutsideTheUserFoldersKeepsSettingsAndLaunchInItsPrefix) {
  struct Case {
    const char* name;
    std::string prefix;
    std::vector<std::string> users;  // user folders made; "*" marks the one holding AppData/Local/FiveM
    std::string expected;            // the user whose folders are used
  };
  const std::string me = unixUser();
  const std::vector<Case> cases = {
      {"the user holding FiveM's local folder", "Games/gta-v", {me, "*steamuser"}, "steamuser"},
      {"else the Unix user's", "Games/gta-v", {"Public", "steamuser", me}, me},
      {"else Proton's", "Games/gta-v", {"Public", "steamuser"}, "steamuser"},
      {"in the Proton prefix of GTA V", "lib/steamapps/compatdata/271590/pfx", {"steamuser"}, "steamuser"},
  };
  // The player names the Wine, which a Proton prefix without Steam's
  // records needs.
  gametest::EnvOverride wine({{"WINE", "wine"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::removeAll(home.path()));
    // A working FiveM in the default prefix is the wrong answer here: settings or a launch that
    // left the chosen prefix would end up there. Installing it also brings back the home removed
    // just above.
    installFiveM(".wine", "alice");
    // Taken by value because the mark is cut off: "*steamuser" sets holds and becomes "steamuser",
    // while an unmarked name is used as it stands.
    for (std::string u : c.users) {
      const bool holds = u[0] == '*';
      if (holds) u.erase(0, 1);
      makeUser(c.prefix, u);
      if (holds) {
        ASSERT_TRUE(platform::makeDirs(user(c.prefix, u) + "/AppData/Local/FiveM"));
      }
    }
    // The / binds tighter than the +, so the home and the prefix are joined first and the rest is
    // appended as text.
    const std::string folder = home / c.prefix + "/drive_c/Games/FiveM";
    writeFile(folder + "/FiveM.app/CitizenFX.ini", "");
    writeFile(folder + "/FiveM.exe", "");
    auto store = settings::NewStore(home / ".config/ovk-launcher/settings.json");
    ASSERT_TRUE(store);
    ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, folder + "/FiveM.app"));
    auto runner = std::make_shared<gametest::FakeRunner>();
    GameService svc(nullptr, *store, runner);

    const auto fivem = svc.Installation();
    EXPECT_EQ(fivem.appDir, folder + "/FiveM.app");
    EXPECT_EQ(fivem.program, folder + "/FiveM.exe");
    // The application and the user folder lie in separate branches of one prefix, so the user
    // cannot be read from the chosen path and has to be picked by rank.
    EXPECT_EQ(fivem.userFolder, user(c.prefix, c.expected));
    EXPECT_EQ(*gameCFXPath("fivem.cfg", fivem), user(c.prefix, c.expected) + "/AppData/Roaming/CitizenFX/fivem.cfg");
    EXPECT_EQ(fivem.winePrefix, home / c.prefix);
    ASSERT_TRUE(gameLaunchFiveM(*runner, fivem, "host:30120"));
    ASSERT_EQ(runner->launches.size(), 1u);
    EXPECT_EQ(runner->launches[0].program, folder + "/FiveM.exe");
    EXPECT_EQ(runner->launches[0].winePrefix, home / c.prefix);
  }
}

}  // namespace
}  // namespace ovk::game
