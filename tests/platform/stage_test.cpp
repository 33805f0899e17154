// Stages and their owner locks, with real second processes that hold the
// lock or have been killed holding it.
#include "platform/stage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "links.h"
#include "platform/paths.h"
#include "stage_owner.h"
#include "temp_dir.h"

namespace p = ovk::platform;
using ovk::test::exists;
using ovk::test::StageOwner;
using ovk::test::TempDir;

namespace {

constexpr std::string_view kPrefix = ".stage-";

TEST(Stage, OnlyStagesWhoseOwnerIsGoneAreRemoved) {
  TempDir t;
  const std::string dir = t / "data";
  ASSERT_TRUE(p::makeDirs(dir, 0700));
  using Work = StageOwner::Work;
  struct Case {
    const char* what;
    Work work;
    bool killed;
    bool removed;
  };
  const Case cases[] = {
      {"owner killed while building", Work::Fill, true, true},
      {"owner still building", Work::Fill, false, false},
      {"owner killed while the stage may hold the old tree", Work::FillAndMark, true, false},
      {"owner alive, the stage may hold the old tree", Work::FillAndMark, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StageOwner owner(dir, kPrefix, c.work);
    ASSERT_EQ(p::parentPath(owner.path()), dir) << owner.path();
    ASSERT_TRUE(exists(p::joinPath(owner.path(), StageOwner::kPartialFile)));
    if (c.killed) owner.kill();
    p::removeAbandonedStages(dir, kPrefix);
    EXPECT_EQ(exists(owner.path()), !c.removed);
    EXPECT_EQ(exists(owner.path() + ".lock"), !c.removed);
    owner.kill();
    ASSERT_TRUE(p::removeAll(owner.path()));
    ASSERT_TRUE(p::removeFile(owner.path() + ".lock"));
  }
}

TEST(Stage, FoldersWithoutALockAndOtherNamesStayLeftoverLocksGo) {
  TempDir t;
  const std::string dir = t / "data";
  // Nothing proves a folder without a lock abandoned (a launcher of an
  // earlier version may still fill it); names not ours are not looked at.
  ovk::test::writeFile(dir + "/.stage-42/f", "unowned");
  ovk::test::writeFile(dir + "/.stage-x9/f", "not a stage name");
  ovk::test::writeFile(dir + "/.stage-x9.lock", "");
  ovk::test::writeFile(dir + "/.stage-7.txt", "not a stage");
  // A lock whose folder is gone, and one whose folder became a link to
  // somewhere else: the lock goes, the link goes, what it points at stays.
  StageOwner orphan(dir, kPrefix);
  orphan.kill();
  ASSERT_TRUE(p::removeAll(orphan.path()));
  StageOwner linked(dir, kPrefix);
  linked.kill();
  ASSERT_TRUE(p::removeAll(linked.path()));
  ovk::test::writeFile(t / "outside/keep", "keep");
  const auto link = ovk::test::makeFolderLink(linked.path(), t / "outside");
  ASSERT_NE(link, ovk::test::LinkKind::None);

  p::removeAbandonedStages(dir, kPrefix);
  auto left = p::listDir(dir);
  ASSERT_TRUE(left.ok());
  std::vector<std::string> names;
  for (const auto& e : *left) names.push_back(e.name);
  std::vector<std::string> expected{".stage-42", ".stage-7.txt", ".stage-x9", ".stage-x9.lock"};
  if (link == ovk::test::LinkKind::UnixLink) {
    // Wine removes a Unix link to a folder through no Windows call, so that
    // stage stays, with its lock, for the next installation to try again.
    const std::string stage = p::baseName(linked.path());
    expected.insert(expected.begin(), {stage, stage + ".lock"});
    std::sort(expected.begin(), expected.end());
    ovk::test::removeFolderLink(linked.path(), link);
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ovk::test::readFile(t / "outside/keep"), "keep");
}

TEST(Stage, OwnStageGoesWithItsLockUnlessItHoldsTheOldTree) {
  TempDir t;
  std::string path;
  {
    auto stage = p::StageDir::create(t.path(), kPrefix);
    ASSERT_TRUE(stage.ok()) << stage.error().message;
    path = stage->path();
    ovk::test::writeFile(path + "/a/b", "x");
    EXPECT_TRUE(exists(path + ".lock"));
    // Marked and cleared again, as a swap that put the old tree back does.
    ASSERT_TRUE(stage->markMayHoldOldTree());
    stage->clearOldTreeMark();
  }
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(path + ".lock"));
}

}  // namespace
