#include "pathguard/cache_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "temp_dir.h"

namespace ovk::pathguard {
namespace {

using test::TempDir;

std::string outcome(const Status& st) { return st ? "ok" : st.error().message; }
template <typename T>
std::string outcome(const Result<T>& r) {
  return r ? "ok" : r.error().message;
}

TEST(CacheWithin, NamesTable) {
  TempDir dir;
  const std::string invalid(kMsgNameInvalid), unsafe(kMsgNameUnsafe);
  struct Case {
    std::string name;
    std::string want;  // "ok" or the message
  };
  const Case cases[] = {
      {"", invalid},
      {"/etc/passwd", invalid},
      {"\\x", invalid},
      {"C:/x", invalid},
      {"C:\\x", invalid},
      {"a:b", invalid},
      {std::string("a\0b", 3), invalid},
      {"../x", unsafe},
      {"a/../../x", unsafe},
      {"a\\..\\x", unsafe},
      {"a/./b", unsafe},
      {"con.txt", unsafe},
      {"Aux", unsafe},
      {"nul.tar.gz", unsafe},
      {"LPT1", unsafe},
      {"dir/com9.dat", unsafe},
      {"prn", unsafe},
      {"name.", unsafe},
      {"name ", unsafe},
      {"dir./x", unsafe},
      {"a<b", unsafe},
      {"a>b", unsafe},
      {"a\"b", unsafe},
      {"a|b", unsafe},
      {"a?b", unsafe},
      {"a*b", unsafe},
      {"COM0", "ok"},
      {"COM10", "ok"},
      {"LPT10", "ok"},
      {"CONSOLE", "ok"},
      {".hidden", "ok"},
      {"a//b/", "ok"},
      {"data/server-cache-priv", "ok"},
      {"a\\b\\c.bin", "ok"},
      {"tab\there", "ok"},  // control characters are left to the file system
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(cacheWithin(dir.path(), c.name)), c.want) << "name: " << c.name;
  }
}

TEST(CacheWithin, JoinsCleanedUnderBase) {
  TempDir dir;
  struct Case {
    std::string base, name, want;
  };
  const Case cases[] = {
      {dir.path(), "a//b/", dir.path() + "/a/b"},
      {dir.path(), "a\\b", dir.path() + "/a/b"},
      {dir.path() + "/", "x.zip", dir.path() + "/x.zip"},
      {dir.path() + "//sub/./", "data/server-cache-priv", dir.path() + "/sub/data/server-cache-priv"},
  };
  for (const auto& c : cases) {
    auto r = cacheWithin(c.base, c.name);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, c.want);
  }
  EXPECT_EQ(outcome(cacheWithin("relative/base", "x")), std::string(kMsgCacheNotLocal));
}

TEST(CacheSafePath, AbsoluteLocalOnly) {
  TempDir dir;
  struct Case {
    std::string path, want;
  };
  const std::string notLocal(kMsgCacheNotLocal);
  const Case cases[] = {
      {"", notLocal},
      {"relative/x", notLocal},
      {"//server/share/x", notLocal},
      {"\\\\server\\share\\x", notLocal},
      {"/\\server", notLocal},
      {"C:x", notLocal},
      {dir.path(), "ok"},
      {dir.path() + "/not/yet/created/file.zip", "ok"},  // items still to be made are fine
      {dir.path() + "/a/../b", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(cacheSafePath(c.path)), c.want) << "path: " << c.path;
}

// A symbolic link anywhere on the path (the item itself, its folder, a folder
// further up) is named in the message with its own path.
TEST(CacheGuards, SymlinkAtEveryLevel) {
  TempDir dir;
  const std::string real = dir / "real";
  ASSERT_TRUE(platform::makeDirs(real + "/b/c"));
  const std::string levels[] = {dir / "L1", dir / "real/L2", dir / "real/b/L3", dir / "real/b/c/L4"};
  for (const auto& link : levels) {
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    const std::string want = std::string(kMsgCacheSymlink) + link;
    EXPECT_EQ(outcome(cacheSafePath(link)), want);
    EXPECT_EQ(outcome(cacheSafePath(link + "/b/c/pkg.zip")), want);
    ASSERT_TRUE(platform::removeFile(link));
  }
  // Through cacheWithin: a link inside the base, reached by the relative name,
  // and a base that is itself below a link.
  const std::string link = dir / "real/b/jump";
  ASSERT_EQ(::symlink("/tmp", link.c_str()), 0);
  EXPECT_EQ(outcome(cacheWithin(real, "b/jump/x")), std::string(kMsgCacheSymlink) + link);
  EXPECT_EQ(outcome(cacheWithin(real + "/b/jump", "x")), std::string(kMsgCacheSymlink) + link);
  // A dangling link is still a link.
  const std::string dangling = dir / "dangling";
  ASSERT_EQ(::symlink("/nonexistent-target", dangling.c_str()), 0);
  EXPECT_EQ(outcome(cacheSafePath(dangling)), std::string(kMsgCacheSymlink) + dangling);
}

// The walk follows the path as the system resolves it: a ".." after a link
// leads wherever the link points, so the link is named even though the
// cleaned text ("here/x") has none left in it.
TEST(CacheGuards, LinkBeforeAParentStepIsSeen) {
  TempDir dir;
  ASSERT_TRUE(platform::makeDirs(dir / "elsewhere/inner"));
  ASSERT_TRUE(platform::makeDirs(dir / "here"));
  const std::string link = dir / "here/jump";
  ASSERT_EQ(::symlink((dir / "elsewhere/inner").c_str(), link.c_str()), 0);
  EXPECT_EQ(outcome(cacheSafePath(link + "/../x")), std::string(kMsgCacheSymlink) + link);
  EXPECT_EQ(outcome(cacheSafePath(dir / "here/../here/x")), "ok");
}

}  // namespace
}  // namespace ovk::pathguard
