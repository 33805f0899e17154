#include "pathguard/safe_path.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "temp_dir.h"

using ovk::pathguard::gameSafePath;
using ovk::test::TempDir;

TEST(GameSafePath, RefusesPathsThatAreNotLocalAbsolute) {
  for (const char* p : {"FiveM.app", "C:FiveM.app", "\\Games\\FiveM.app", "\\\\server\\share\\FiveM.app",
                        "//server/share/FiveM.app", "\\\\?\\C:\\FiveM.app", ""}) {
    auto s = gameSafePath(p);
    ASSERT_FALSE(s.ok()) << p;
    EXPECT_EQ(s.error().message, "Lokasi file harus lokal dan absolut.") << p;
  }
}

TEST(GameSafePath, MissingTailIsAllowedWhenTheExistingPartIsClean) {
  TempDir t;
  EXPECT_TRUE(gameSafePath(t / "not/yet/there/settings.json").ok());
  EXPECT_TRUE(gameSafePath(t.path() + "//a/./b/../c").ok());
}

TEST(GameSafePath, SymbolicLinkAtAnyLevelIsRefused) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "real/sub/deeper").ok());
  ovk::test::writeFile(t / "real/sub/deeper/file.cfg", "x");
  // A link as the file itself, as a folder in the middle, and as the folder
  // right above the file.
  ASSERT_EQ(symlink((t / "real/sub/deeper/file.cfg").c_str(), (t / "real/sub/deeper/link.cfg").c_str()), 0);
  ASSERT_EQ(symlink((t / "real").c_str(), (t / "top").c_str()), 0);
  ASSERT_EQ(symlink((t / "real/sub/deeper").c_str(), (t / "real/sub/near").c_str()), 0);
  for (const std::string& p : {t / "real/sub/deeper/link.cfg", t / "top/sub/deeper/file.cfg",
                               t / "real/sub/near/file.cfg", t / "top/missing/file.cfg"}) {
    auto s = gameSafePath(p);
    ASSERT_FALSE(s.ok()) << p;
    EXPECT_EQ(s.error().message, "Tautan simbolik tidak diizinkan untuk file game.") << p;
  }
  EXPECT_TRUE(gameSafePath(t / "real/sub/deeper/file.cfg").ok());
}

// The path is tested as the system will resolve it when it is used: a ".."
// after a link leads wherever the link points, so the link is refused even
// though the written path, cleaned, has no link left in it.
TEST(GameSafePath, LinkBeforeParentStepIsSeen) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "elsewhere/inner").ok());
  ASSERT_TRUE(ovk::platform::makeDirs(t / "here").ok());
  ovk::test::writeFile(t / "elsewhere/settings.json", "outside");
  ovk::test::writeFile(t / "settings.json", "inside");
  ASSERT_EQ(symlink((t / "elsewhere/inner").c_str(), (t / "here/jump").c_str()), 0);
  struct Case {
    std::string path;
    bool safe;
  } cases[] = {
      {t.path() + "/here/jump/../settings.json", false},     // resolves into elsewhere/
      {t.path() + "/here/jump/../../settings.json", false},  // a link, whatever follows
      {t.path() + "/here/jump/..", false},
      {t.path() + "/here/../settings.json", true},  // no link on the way
      {t.path() + "/here/./missing/../settings.json", true},
      {t.path() + "//here//..//settings.json", true},
  };
  for (const auto& c : cases) {
    auto s = gameSafePath(c.path);
    EXPECT_EQ(s.ok(), c.safe) << c.path;
    if (!c.safe && !s.ok()) {
      EXPECT_EQ(s.error().message, "Tautan simbolik tidak diizinkan untuk file game.");
    }
  }
}

TEST(GameSafePath, DanglingLinkIsStillALink) {
  TempDir t;
  ASSERT_EQ(symlink((t / "nowhere").c_str(), (t / "dangling").c_str()), 0);
  EXPECT_EQ(gameSafePath(t / "dangling").error().message, "Tautan simbolik tidak diizinkan untuk file game.");
}

TEST(GameRegularFile, OnlyPlainFiles) {
  TempDir t;
  ovk::test::writeFile(t / "f", "x");
  ASSERT_TRUE(ovk::platform::makeDirs(t / "d").ok());
  ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(ovk::pathguard::gameRegularFile(t / "f"));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(t / "d"));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(t / "pipe"));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(t / "missing"));
}
