// Stages left by other launchers' installations, made by real second
// processes that are killed without a chance to clean up.
#include <gtest/gtest.h>

#include <algorithm>

#include "install_fixture.h"
#include "platform/stage.h"
#include "stage_owner.h"

namespace sc = ovk::servercache;
namespace pf = ovk::platform;
using ovk::servercache::test::InstallTest;
using ovk::test::fileEntry;
using ovk::test::StageOwner;

namespace {

TEST_F(InstallTest, OnlyStagesOfKilledInstallationsAreRemovedByTheNext) {
  // Other launchers' stages, made by real second processes: one killed while
  // it built its stage, one still building, one killed while its stage held
  // the only copy of the tree it replaced (a swap whose restore failed
  // reports that stage as the backup).
  const std::string data = app + "/data";
  ASSERT_TRUE(pf::makeDirs(data, 0700));
  const std::string prefix(sc::kStagePrefix);
  StageOwner killed(data, prefix, StageOwner::Work::Fill);
  StageOwner building(data, prefix, StageOwner::Work::Fill);
  StageOwner holdsOld(data, prefix, StageOwner::Work::FillAndMark);
  killed.kill();
  holdsOld.kill();
  // Folders named like stages without a lock, and names not ours, stay.
  ASSERT_TRUE(pf::makeDirs(data + "/.ovk-cache-stage-7", 0700));
  ASSERT_TRUE(pf::makeDirs(data + "/.ovk-cache-stage-x9", 0700));
  ASSERT_TRUE(pf::makeDirs(data + "/server-cache-priv.ovk-backup-20240101T000000.000000000", 0700));
  ovk::test::writeFile(data + "/.ovk-cache-stage-12.txt", "not a stage");

  auto s = install({fileEntry("a.txt", "A")});
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_FALSE(ovk::test::exists(killed.path()));
  EXPECT_FALSE(ovk::test::exists(killed.path() + ".lock"));
  EXPECT_EQ(ovk::test::readFile(building.path() + "/partial/deep/f"), "half");
  EXPECT_EQ(ovk::test::readFile(holdsOld.path() + "/partial/deep/f"), "half");
  std::vector<std::string> expected = {
      pf::baseName(building.path()), pf::baseName(building.path()) + ".lock",
      pf::baseName(holdsOld.path()), pf::baseName(holdsOld.path()) + ".lock",
      ".ovk-cache-stage-12.txt",     ".ovk-cache-stage-7",
      ".ovk-cache-stage-x9",         "server-cache-priv.ovk-backup-20240101T000000.000000000"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dataExtras(), expected);

  // Once the building launcher is gone too, its stage goes with the next
  // installation; the one holding an old tree still stays.
  building.kill();
  ASSERT_TRUE(install({fileEntry("a.txt", "B")}).ok());
  EXPECT_FALSE(ovk::test::exists(building.path()));
  EXPECT_TRUE(ovk::test::exists(holdsOld.path()));
}

}  // namespace
