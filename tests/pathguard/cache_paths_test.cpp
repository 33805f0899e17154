#include "pathguard/cache_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "links.h"
#include "temp_dir.h"

namespace ovk::pathguard {
namespace {

using test::LinkKind;
using test::makeFolderLink;
using test::TempDir;

// The same path written with "/" only, which Windows takes as well as "\".
std::string slashed(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string refusal(LinkKind kind, const std::string& link) {
  return test::linkMessage(kind, kMsgCacheSymlink, kMsgCacheReparse) + link;
}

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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(cacheWithin(dir.path(), c.name)), c.want) << "name: " << c.name;
  }
  // Control characters are left to the file system: Linux takes them,
  // Windows refuses the name when the walk asks for it.
#ifdef _WIN32
  EXPECT_NE(outcome(cacheWithin(dir.path(), "tab\there")), "ok");
#else
  EXPECT_EQ(outcome(cacheWithin(dir.path(), "tab\there")), "ok");
#endif
}

TEST(CacheWithin, JoinsCleanedUnderBase) {
  TempDir dir;
  struct Case {
    std::string base, name, want;
  };
  const Case cases[] = {
      {dir.path(), "a//b/", dir / "a/b"},
      {dir.path(), "a\\b", dir / "a/b"},
      {dir.path() + "/", "x.zip", dir / "x.zip"},
      {dir.path() + "//sub/./", "data/server-cache-priv", dir / "sub/data/server-cache-priv"},
      // The result is in the running system's own form, whatever the base's.
      {slashed(dir.path()) + "/sub", "a\\b", dir / "sub/a/b"},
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
      {"\\\\?\\C:\\x", notLocal},
      {"\\\\.\\C:\\x", notLocal},
      {"\\\\?\\UNC\\nas\\www\\x", notLocal},
      {"\\\\nas\\www\\..\\..\\x", notLocal},
      {"//?/C:/x", notLocal},
      {dir.path(), "ok"},
      {slashed(dir.path()) + "/x.zip", "ok"},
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
    const LinkKind kind = makeFolderLink(link, real);
    ASSERT_NE(kind, LinkKind::None) << link;
    const std::string want = refusal(kind, link);
    EXPECT_EQ(outcome(cacheSafePath(link)), want);
    EXPECT_EQ(outcome(cacheSafePath(link + "/b/c/pkg.zip")), want);
    // Named as the system spells it, whatever the path was written with.
    EXPECT_EQ(outcome(cacheSafePath(slashed(link) + "/b/c/pkg.zip")), want);
    ASSERT_TRUE(test::removeFolderLink(link, kind));
  }
  // Through cacheWithin: a link inside the base, reached by the relative name,
  // and a base that is itself below a link.
  ASSERT_TRUE(platform::makeDirs(dir / "elsewhere"));
  const std::string link = dir / "real/b/jump";
  const LinkKind kind = makeFolderLink(link, dir / "elsewhere");
  ASSERT_NE(kind, LinkKind::None);
  EXPECT_EQ(outcome(cacheWithin(real, "b/jump/x")), refusal(kind, link));
  EXPECT_EQ(outcome(cacheWithin(real, "b\\jump\\x")), refusal(kind, link));
  EXPECT_EQ(outcome(cacheWithin(real + "/b/jump", "x")), refusal(kind, link));
  ASSERT_TRUE(test::removeFolderLink(link, kind));
  // A dangling link is still a link, where the system shows one.
  const std::string dangling = dir / "dangling";
  ASSERT_TRUE(platform::makeDirs(dir / "gone"));
  const LinkKind dangles = makeFolderLink(dangling, dir / "gone");
  ASSERT_NE(dangles, LinkKind::None);
  ASSERT_TRUE(platform::removeAll(dir / "gone"));
  // Wine hides a Unix link to nothing (GameSafePath.DanglingLinkIsStillALink).
  if (test::exists(dangling)) {
    EXPECT_EQ(outcome(cacheSafePath(dangling)), refusal(dangles, dangling));
  }
  ASSERT_TRUE(platform::makeDirs(dir / "gone"));
  ASSERT_TRUE(test::removeFolderLink(dangling, dangles));
}

// The walk follows the path as the system resolves it: on Linux a ".." after
// a link leads wherever the link points, so the link is named even though
// the cleaned text ("here/x") has none left in it. Windows takes the ".."
// away by the text alone; the link is refused there too.
TEST(CacheGuards, LinkBeforeAParentStepIsSeen) {
  TempDir dir;
  ASSERT_TRUE(platform::makeDirs(dir / "elsewhere/inner"));
  ASSERT_TRUE(platform::makeDirs(dir / "here"));
  const std::string link = dir / "here/jump";
  const LinkKind kind = makeFolderLink(link, dir / "elsewhere/inner");
  ASSERT_NE(kind, LinkKind::None);
  EXPECT_EQ(outcome(cacheSafePath(link + "/../x")), refusal(kind, link));
  EXPECT_EQ(outcome(cacheSafePath(dir / "here/../here/x")), "ok");
  ASSERT_TRUE(test::removeFolderLink(link, kind));
}

}  // namespace
}  // namespace ovk::pathguard
