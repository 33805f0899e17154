#include "platform/fs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "temp_dir.h"

namespace p = ovk::platform;
using ovk::test::TempDir;

TEST(Fs, UniqueCreationNeverReusesAName) {
  TempDir t;
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    auto f = p::createUniqueFile(t.path(), "settings-", ".tmp");
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(names.insert(f->path()).second);
    EXPECT_TRUE(p::baseName(f->path()).starts_with("settings-"));
    EXPECT_TRUE(f->path().ends_with(".tmp"));
  }
  auto d = p::createUniqueDir(t.path(), ".stage-");
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(p::statEntry(*d)->isDir);
}

TEST(Fs, StatusDoesNotFollowLinksAndListingIsSorted) {
  TempDir t;
  ovk::test::writeFile(t / "b", "12345");
  ASSERT_TRUE(p::makeDirs(t / "a/x/y").ok());
  ASSERT_EQ(symlink("b", (t / "c").c_str()), 0);
  auto link = p::lstatEntry(t / "c");
  ASSERT_TRUE(link.ok());
  EXPECT_TRUE(link->isSymlink);
  EXPECT_FALSE(link->isRegular);
  EXPECT_TRUE(p::statEntry(t / "c")->isRegular);
  EXPECT_EQ(p::statEntry(t / "b")->size, 5u);
  EXPECT_FALSE(p::lstatEntry(t / "missing")->exists);
  EXPECT_TRUE(p::statEntry(t / "missing").error().notFound());

  auto list = p::listDir(t.path());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "a");
  EXPECT_EQ((*list)[1].name, "b");
  EXPECT_EQ((*list)[2].name, "c");

  // Removing a tree never follows a link out of it.
  ASSERT_EQ(symlink(t.path().c_str(), (t / "a/x/back").c_str()), 0);
  ASSERT_TRUE(p::removeAll(t / "a").ok());
  EXPECT_FALSE(ovk::test::exists(t / "a"));
  EXPECT_TRUE(ovk::test::exists(t / "b"));
}

TEST(Fs, RenameReplacesTarget) {
  TempDir t;
  ovk::test::writeFile(t / "new", "new");
  ovk::test::writeFile(t / "old", "old");
  ASSERT_TRUE(p::renameReplace(t / "new", t / "old").ok());
  EXPECT_EQ(ovk::test::readFile(t / "old"), "new");
  EXPECT_FALSE(ovk::test::exists(t / "new"));
  EXPECT_TRUE(p::syncDir(t.path()).ok());
}
