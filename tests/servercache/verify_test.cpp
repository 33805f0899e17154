// The package's verification, as the download ends and the installation
// starts: size, then the SHA-256 in either letter case; a folder or a
// missing file is never a package.
#include "servercache/verify.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "package_fixture.h"
#include "platform/fs.h"
#include "temp_dir.h"

namespace ovk::servercache {
namespace {

std::string outcome(const Status& st) { return st ? "ok" : st.error().message; }

TEST(CacheVerify, Table) {
  test::TempDir dir;
  const std::string pkg = test::randomBytes(4096, 3);
  auto m = test::manifestFor(pkg, "https://cdn.example.test/pkg");
  const std::string file = dir / "p.zip";
  {
    auto f = platform::openFile(file, platform::OpenMode::Truncate);
    ASSERT_TRUE(f && f->writeAll(pkg));
  }
  EXPECT_EQ(outcome(cacheVerify(file, m)), "ok");
  auto upper = m;
  upper.SHA256 = upperASCII(upper.SHA256);
  EXPECT_EQ(outcome(cacheVerify(file, upper)), "ok");
  auto bigger = m;
  bigger.Size += 1;
  EXPECT_EQ(outcome(cacheVerify(file, bigger)), std::string(kMsgSizeMismatch));
  ASSERT_TRUE(platform::makeDirs(dir / "folder.zip"));
  EXPECT_EQ(outcome(cacheVerify(dir / "folder.zip", m)), std::string(kMsgSizeMismatch));
  auto missing = cacheVerify(dir / "missing.zip", m);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound()) << missing.error().message;
}

}  // namespace
}  // namespace ovk::servercache
