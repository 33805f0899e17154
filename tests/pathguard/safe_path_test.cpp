#include "pathguard/safe_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "links.h"
#include "not_a_file.h"
#include "temp_dir.h"

using ovk::pathguard::gameSafePath;
using ovk::test::LinkKind;
using ovk::test::makeFolderLink;
using ovk::test::TempDir;

namespace {

// The same path written with "/" only, which Windows takes as well as "\".
std::string slashed(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string refusal(LinkKind kind) {
  return ovk::test::linkMessage(kind, ovk::pathguard::kMsgSymlink, ovk::pathguard::kMsgReparse);
}

}  // namespace

TEST(GameSafePath, RefusesPathsThatAreNotLocalAbsolute) {
  for (const char* p :
       {"FiveM.app", "C:FiveM.app", "\\Games\\FiveM.app", "\\\\server\\share\\FiveM.app", "//server/share/FiveM.app",
        "\\\\?\\C:\\FiveM.app", "\\\\.\\C:\\FiveM.app", "\\\\?\\UNC\\nas\\www\\FiveM.app", ""}) {
    auto s = gameSafePath(p);
    ASSERT_FALSE(s.ok()) << p;
    EXPECT_EQ(s.error().message, "Lokasi file harus lokal dan absolut.") << p;
  }
}

TEST(GameSafePath, MissingTailIsAllowedWhenTheExistingPartIsClean) {
  TempDir t;
  EXPECT_TRUE(gameSafePath(t / "not/yet/there/settings.json").ok());
  EXPECT_TRUE(gameSafePath(t.path() + "//a/./b/../c").ok());
  EXPECT_TRUE(gameSafePath(slashed(t / "not/yet/there/settings.json")).ok());
}

TEST(GameSafePath, SymbolicLinkAtAnyLevelIsRefused) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "real/sub/deeper").ok());
  ovk::test::writeFile(t / "real/sub/deeper/file.cfg", "x");
  // A link as a folder in the middle and as the folder right above the file.
  const LinkKind kind = makeFolderLink(t / "top", t / "real");
  ASSERT_NE(kind, LinkKind::None);
  ASSERT_EQ(makeFolderLink(t / "real/sub/near", t / "real/sub/deeper"), kind);
  std::vector<std::string> linked = {t / "top/sub/deeper/file.cfg", t / "real/sub/near/file.cfg",
                                     t / "top/missing/file.cfg", t / "real/sub/near",
                                     slashed(t / "top/sub/deeper/file.cfg")};
#ifdef _WIN32
  // Windows also takes "/", and any mix of both.
  linked.push_back(slashed(t.path()) + "\\top/sub");
  // Names as Windows resolves them: in any case, and with the trailing dots
  // and spaces it drops from the last name.
  linked.push_back(t / "TOP/sub/deeper/file.cfg");
  linked.push_back(t / "real/sub/near.");
  linked.push_back(t / "real/sub/near. .");
#endif
  // The link as the file itself, where the system makes a link to a file
  // that a program can see (not Wine: win_support.h).
  if (ovk::test::makeFileLink(t / "real/sub/deeper/link.cfg", t / "real/sub/deeper/file.cfg")) {
    linked.push_back(t / "real/sub/deeper/link.cfg");
  }
  for (const std::string& p : linked) {
    auto s = gameSafePath(p);
    ASSERT_FALSE(s.ok()) << p;
    // A file link is a symbolic link wherever one can be made.
    EXPECT_EQ(s.error().message, p.ends_with("link.cfg") ? std::string(ovk::pathguard::kMsgSymlink) : refusal(kind))
        << p;
  }
  EXPECT_TRUE(gameSafePath(t / "real/sub/deeper/file.cfg").ok());
  EXPECT_TRUE(gameSafePath(slashed(t / "real/sub/deeper/file.cfg")).ok());
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "top", kind));
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "real/sub/near", kind));
}

// The path is tested as the system will resolve it when it is used: on Linux
// a ".." after a link leads wherever the link points, so the link is refused
// even though the written path, cleaned, has no link left in it. (Windows
// takes ".." away by the text alone; a link there is still no place for a
// game file.)
TEST(GameSafePath, LinkBeforeParentStepIsSeen) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "elsewhere/inner").ok());
  ASSERT_TRUE(ovk::platform::makeDirs(t / "here").ok());
  ovk::test::writeFile(t / "elsewhere/settings.json", "outside");
  ovk::test::writeFile(t / "settings.json", "inside");
  const LinkKind kind = makeFolderLink(t / "here/jump", t / "elsewhere/inner");
  ASSERT_NE(kind, LinkKind::None);
  struct Case {
    std::string path;
    bool safe;
  };
  std::vector<Case> cases = {
      {t.path() + "/here/jump/../settings.json", false},     // resolves into elsewhere/
      {t.path() + "/here/jump/../../settings.json", false},  // a link, whatever follows
      {t.path() + "/here/jump/..", false},
      {t.path() + "/here/../settings.json", true},  // no link on the way
      {t.path() + "/here/./missing/../settings.json", true},
      {t.path() + "//here//..//settings.json", true},
  };
#ifdef _WIN32
  cases.push_back({slashed(t.path()) + "/here\\jump/../settings.json", false});
#endif
  for (const auto& c : cases) {
    auto s = gameSafePath(c.path);
    EXPECT_EQ(s.ok(), c.safe) << c.path;
    if (!c.safe && !s.ok()) {
      EXPECT_EQ(s.error().message, refusal(kind)) << c.path;
    }
  }
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "here/jump", kind));
}

// A link whose folder went away is still a link, where the system still
// shows it.
TEST(GameSafePath, DanglingLinkIsStillALink) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "gone").ok());
  const LinkKind kind = makeFolderLink(t / "dangling", t / "gone");
  ASSERT_NE(kind, LinkKind::None);
  ASSERT_TRUE(ovk::platform::removeAll(t / "gone").ok());
  const bool shown = ovk::test::exists(t / "dangling");
  if (shown) {
    EXPECT_EQ(gameSafePath(t / "dangling").error().message, refusal(kind));
    EXPECT_EQ(gameSafePath(t / "dangling/settings.json").error().message, refusal(kind));
  }
  // Wine hides a Unix link to nothing: it is removed once it leads somewhere.
  ASSERT_TRUE(ovk::platform::makeDirs(t / "gone").ok());
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "dangling", kind));
  if (!shown) GTEST_SKIP() << "this system shows no link to a missing folder";
}

TEST(GameRegularFile, OnlyPlainFiles) {
  TempDir t;
  ovk::test::writeFile(t / "f", "x");
  ASSERT_TRUE(ovk::platform::makeDirs(t / "d").ok());
  ASSERT_TRUE(ovk::platform::makeDirs(t / "real").ok());
  ovk::test::writeFile(t / "real/f", "x");
  const LinkKind kind = makeFolderLink(t / "link", t / "real");
  ASSERT_NE(kind, LinkKind::None);
  EXPECT_TRUE(ovk::pathguard::gameRegularFile(t / "f"));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(t / "d"));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(t / "link"));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(ovk::test::notAFileIn(t.path())));
  EXPECT_FALSE(ovk::pathguard::gameRegularFile(t / "missing"));
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "link", kind));
}
