// The install tests' fixture: a FiveM.app folder in a temporary folder, a
// package written from ZIP entries, and what the data folder holds besides
// the target.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "servercache/install.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace ovk::servercache::test {

namespace pf = ovk::platform;
using ovk::test::ZipEntry;

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pf::makeDirs(app, 0700));
    ASSERT_TRUE(pf::makeDirs(t / "dl", 0700));
  }

  // Writes the package and installs it with the given closed-check.
  Status install(
      const std::vector<ZipEntry>& entries, ClosedCheck closed = [] { return Status(); },
      ovk::WallClock clock = ovk::systemWallClock()) {
    ovk::test::writeZip(pkg, entries);
    return cacheInstall(app, pkg, ovk::test::manifestFor(pkg), closed, clock);
  }

  void writeOldTree() {
    ASSERT_TRUE(pf::makeDirs(target + "/maps", 0700));
    ovk::test::writeFile(target + "/keep.txt", "old keep");
    ovk::test::writeFile(target + "/maps/city.bin", "old city");
  }

  // Items in the data folder besides the target (stages, backups).
  std::vector<std::string> dataExtras() {
    std::vector<std::string> out;
    auto entries = pf::listDir(app + "/data");
    if (!entries) return out;
    for (const auto& e : *entries) {
      if (e.name != "server-cache-priv") out.push_back(e.name);
    }
    return out;
  }

  ovk::test::TempDir t;
  std::string app = t / "FiveM.app";
  std::string target = pf::joinPath(app, "data/server-cache-priv");
  std::string pkg = t / "dl/ovk-cache-1.0.0.zip";
};

}  // namespace ovk::servercache::test
