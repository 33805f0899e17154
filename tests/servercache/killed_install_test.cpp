// An installation killed at any moment leaves the target folder holding
// exactly the old tree or exactly the new one, never a mixture or nothing,
// and the old tree survives beside a new one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "child_process.h"
#include "platform/dirswap.h"
#include "platform/fs.h"
#include "platform/stage.h"
#include "servercache/install.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace sc = ovk::servercache;
namespace pf = ovk::platform;

namespace {

void writeOldTree(const std::string& target) {
  for (int i = 0; i < 60; ++i) {
    std::string dir = target + "/old" + std::to_string(i % 10);
    (void)pf::makeDirs(dir, 0700);
    ovk::test::writeFile(dir + "/f" + std::to_string(i), "old " + std::to_string(i) + std::string(2000, 'o'));
  }
}

// Whether some item of the data folder other than the target holds tree.
bool holdsTree(const std::string& data, const std::map<std::string, std::string>& tree) {
  auto entries = pf::listDir(data);
  if (!entries) return false;
  for (const auto& e : *entries) {
    if (e.name != "server-cache-priv" && e.status.isDir && ovk::test::snapshotTree(data + "/" + e.name) == tree)
      return true;
  }
  return false;
}

// Installations killed before the test ends. Each round starts a process,
// which Windows does in a tenth of a second or more (under Wine a third,
// with an installation of half a second), against a millisecond for a fork.
#ifdef _WIN32
constexpr int kKills = 25;
#else
constexpr int kKills = 50;
#endif

// Whether the file system under dir swaps two names in one step; where it
// does not, the installation swaps its stage in with two renames.
bool exchangesInOneStep(const std::string& dir) {
  const std::string a = dir + "/swap-a", b = dir + "/swap-b";
  if (!pf::makeDirs(a) || !pf::makeDirs(b)) return false;
  auto swapped = pf::exchangePaths(a, b);
  (void)pf::removeAll(a);
  (void)pf::removeAll(b);
  return swapped && *swapped;
}

// Installs the package args[1] into the FiveM folder args[0], telling the
// parent when the installation itself begins.
void installPackage(const std::vector<std::string>& args, ovk::test::ToParent& parent) {
  const auto m = ovk::test::manifestFor(args.at(1), "2");
  if (!parent.send("\n")) std::_Exit(3);
  auto s = sc::cacheInstall(args.at(0), args.at(1), m, [] { return ovk::Status(); });
  std::_Exit(s.ok() ? 0 : 1);
}
const ovk::test::ChildRole kInstaller("installer", installPackage);

TEST(KilledInstallation, LeavesTheOldTreeOrTheNewOne) {
  ovk::test::TempDir t;
  const std::string app = t / "FiveM.app";
  const std::string target = app + "/data/server-cache-priv";
  const std::string pkg = t / "ovk-cache-2.zip";

  // The package replaces a third of the old files and adds as many new ones.
  std::vector<ovk::test::ZipEntry> entries;
  for (int i = 0; i < 60; ++i) {
    ovk::test::ZipEntry e;
    e.name = i % 3 == 0 ? "old" + std::to_string(i % 10) + "/f" + std::to_string(i) : "new/n" + std::to_string(i);
    e.data = "new " + std::to_string(i) + std::string(3000, 'n');
    e.deflate = i % 2 == 0;
    entries.push_back(std::move(e));
  }
  ovk::test::writeZip(pkg, entries);
  const auto m = ovk::test::manifestFor(pkg, "2");
  std::chrono::microseconds took{};

  auto reset = [&] {
    ASSERT_TRUE(pf::removeAll(app + "/data"));
    writeOldTree(target);
  };
  // The installer once it has begun (its process started and the manifest
  // read: a kill before that would test nothing).
  auto installInChild = [&] {
    auto child = ovk::test::Child::start(kInstaller, {app, pkg});
    if (!child) throw std::runtime_error(child.error().message);
    if (!child->readLine()) throw std::runtime_error("the installer ended before it began");
    return std::move(*child);
  };

  // The expected trees, and how long one unhindered installation takes here.
  reset();
  const auto oldTree = ovk::test::snapshotTree(target);
  {
    auto child = installInChild();
    auto began = std::chrono::steady_clock::now();
    const auto end = child.wait();
    ASSERT_FALSE(end.killed);
    ASSERT_EQ(end.exitCode, 0);
    took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  }
  const auto newTree = ovk::test::snapshotTree(target);
  ASSERT_NE(oldTree, newTree);

  std::mt19937 rng(2024);
  const bool oneStep = exchangesInOneStep(t.path());
  int kills = 0, sawOld = 0, sawNew = 0, sawBetween = 0;
  for (int round = 0; round < 8 * kKills && kills < kKills; ++round) {
    reset();
    auto child = installInChild();
    // Random moments across the whole installation, a little beyond its end.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, took.count() * 6 / 5)(rng)));
    const auto end = child.kill();
    if (end.killed)
      ++kills;
    else
      ASSERT_EQ(end.exitCode, 0);

    const auto now = ovk::test::snapshotTree(target);
    if (now == oldTree) {
      ++sawOld;
    } else if (now == newTree) {
      ++sawNew;
      // The old tree is never lost either, not even to the clean-up of the
      // next installation: it is at its backup name, or still under the
      // stage's name, which the clean-up then keeps.
      pf::removeAbandonedStages(app + "/data", sc::kStagePrefix);
      EXPECT_TRUE(holdsTree(app + "/data", oldTree)) << "round " << round << ": the old tree is gone";
    } else if (!oneStep && !ovk::test::exists(target) && holdsTree(app + "/data", oldTree)) {
      // Killed between the two renames (Windows has no exchange of two
      // names): the target is missing until the next installation, and the
      // old tree is whole at its backup name.
      ++sawBetween;
    } else {
      FAIL() << "round " << round << ": the target holds neither tree (" << now.size() << " items)";
    }
  }
  EXPECT_GE(kills, kKills);
  std::printf("kills %d, old tree %d times, new tree %d times, between the renames %d times\n", kills, sawOld, sawNew,
              sawBetween);

  // Whatever the last kill left behind, the next installation clears it,
  // unless it is a stage that may hold the old tree (killed between marking
  // it so and the exchange, it holds the whole new one).
  ASSERT_TRUE(sc::cacheInstall(app, pkg, m, [] { return ovk::Status(); }).ok());
  EXPECT_EQ(ovk::test::snapshotTree(target), newTree);
  auto data = pf::listDir(app + "/data");
  ASSERT_TRUE(data.ok());
  for (const auto& e : *data) {
    if (!e.name.starts_with(sc::kStagePrefix) || e.name.ends_with(".lock")) continue;
    const auto left = ovk::test::snapshotTree(app + "/data/" + e.name);
    EXPECT_TRUE(left == oldTree || left == newTree) << e.name;
  }
}

}  // namespace
