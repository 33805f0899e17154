// The opens and copies the staged installation and the crash archive build
// on: a link put in place of a checked item is never followed, something
// that is no file never holds an open, and whole files are copied.
#include "platform/dirswap.h"

#include <gtest/gtest.h>

#include <random>

#include "links.h"
#include "not_a_file.h"
#include "platform/dir_handle.h"
#include "temp_dir.h"

namespace p = ovk::platform;
using ovk::test::TempDir;

namespace {

std::string randomBytes(std::size_t n) {
  std::mt19937 rng(11);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(DirSwap, OpensRefuseAFinalLinkAndNeverWaitOnWhatIsNoFile) {
  TempDir t;
  ovk::test::writeFile(t / "victim/file", "precious");
  const auto kind = ovk::test::makeLinkInPlaceOfFile(t / "link", t / "victim/file");
  ASSERT_NE(kind, ovk::test::LinkKind::None);

  auto written = p::createTruncated(t / "link", 0600);
  EXPECT_FALSE(written.ok()) << "wrote through a link";
  EXPECT_EQ(ovk::test::readFile(t / "victim/file"), "precious");
  EXPECT_FALSE(p::openReadNoFollow(t / "link").ok());

  auto other = p::openReadNoFollow(ovk::test::notAFileIn(t.path()));
  ASSERT_TRUE(other.ok()) << other.error().message;
  auto st = other->stat();
  ASSERT_TRUE(st.ok()) << st.error().message;
  EXPECT_FALSE(st->isRegular);

  auto fresh = p::createTruncated(t / "new", 0600);
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  ASSERT_TRUE(fresh->writeAll("new").ok());
  ASSERT_TRUE(fresh->close().ok());
  EXPECT_EQ(ovk::test::readFile(t / "new"), "new");
  ovk::test::removeLinkInPlaceOfFile(t / "link", kind);
}

TEST(DirSwap, CopiesWholeFiles) {
  TempDir t;
  const std::string big = randomBytes((3u << 20) + 12345);
  ovk::test::writeFile(t / "src", big);
  {
    auto in = p::openReadNoFollow(t / "src");
    auto out = p::createTruncated(t / "dst", 0600);
    ASSERT_TRUE(in.ok() && out.ok());
    ASSERT_TRUE(p::copyFileData(*in, *out).ok());
  }
  EXPECT_EQ(ovk::test::readFile(t / "dst"), big);
}

// A file made in the opened folder and renamed there stays in that folder,
// whatever its path names meanwhile: Linux lets the folder move away and a
// link take its name, Windows refuses to move a folder held open.
TEST(DirHandle, RenamesStayInTheOpenedFolderWhateverItsPathNames) {
  TempDir t;
  ASSERT_TRUE(p::makeDirs(t / "out", 0700).ok());
  ASSERT_TRUE(p::makeDirs(t / "elsewhere", 0700).ok());
  auto dir = p::DirHandle::open(t / "out");
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  auto tmp = dir->createUniqueFile(".tmp-", ".zip");
  ASSERT_TRUE(tmp.ok());
  EXPECT_EQ(p::parentPath(tmp->path()), t / "out");
  ASSERT_TRUE(tmp->writeAll("archive").ok());
  ASSERT_TRUE(tmp->close().ok());
  const std::string name = p::baseName(tmp->path());

  // The checked folder is moved away and a link to another folder takes its
  // name, where the system lets the folder move.
  std::string opened = t / "out";
  auto link = ovk::test::LinkKind::None;
  if (p::renameReplace(t / "out", t / "moved").ok()) {
    opened = t / "moved";
    link = ovk::test::makeFolderLink(t / "out", t / "elsewhere");
    ASSERT_NE(link, ovk::test::LinkKind::None);
  }
  ASSERT_TRUE(dir->renameReplace(name, "dest.zip").ok());
  EXPECT_EQ(ovk::test::readFile(p::joinPath(opened, "dest.zip")), "archive");
  EXPECT_FALSE(ovk::test::exists(t / "elsewhere/dest.zip"));
  EXPECT_TRUE(dir->removeFile("dest.zip").ok());
  EXPECT_TRUE(dir->removeFile("dest.zip").ok()) << "a missing file is not an error";
  EXPECT_FALSE(ovk::test::exists(p::joinPath(opened, "dest.zip")));

  if (link != ovk::test::LinkKind::None) {
    EXPECT_FALSE(p::DirHandle::open(t / "out").ok()) << "a link is not opened as a folder";
    ovk::test::removeFolderLink(t / "out", link);
  }
}

}  // namespace
