// The opens and copies the staged installation and the crash archive build
// on: a link put in place of a checked item is never followed, a pipe never
// holds an open, and files are copied by the kernel where it can.
#include "platform/dirswap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <thread>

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

TEST(DirSwap, OpensRefuseAFinalLinkAndNeverWaitOnAPipe) {
  TempDir t;
  ovk::test::writeFile(t / "victim", "precious");
  ASSERT_EQ(symlink((t / "victim").c_str(), (t / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);

  auto written = p::createTruncated(t / "link", 0600);
  EXPECT_FALSE(written.ok()) << "wrote through a link";
  EXPECT_EQ(ovk::test::readFile(t / "victim"), "precious");
  EXPECT_FALSE(p::openReadNoFollow(t / "link").ok());

  auto pipe = p::openReadNoFollow(t / "fifo");
  ASSERT_TRUE(pipe.ok()) << pipe.error().message;
  EXPECT_FALSE(pipe->stat()->isRegular);

  auto fresh = p::createTruncated(t / "new", 0600);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(p::lstatEntry(t / "new")->mode & 0777, 0600u);
}

TEST(DirSwap, CopiesWholeFilesAndFromPipes) {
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

  // A pipe cannot be copied by the kernel's file copy; the plain loop takes over.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "through a pipe", 14), 14);
  ::close(fds[1]);
  p::File in(fds[0], "pipe");
  auto out = p::createTruncated(t / "piped", 0600);
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(p::copyFileData(in, *out).ok());
  ASSERT_TRUE(out->close().ok());
  EXPECT_EQ(ovk::test::readFile(t / "piped"), "through a pipe");
}

TEST(DirSwap, CopiesPseudoFilesThatReportNoSize) {
  // Files of /proc say they are empty; their text comes only from reading.
  // Into a file elsewhere the kernel refuses to copy across file systems;
  // into a file of /proc itself (this thread's name) it copies nothing and
  // calls that the end.
  TempDir t;
  const std::string source = "/proc/sys/kernel/ostype";
  auto text = p::readFile(source);
  ASSERT_TRUE(text.ok() && !text->empty());
  ASSERT_EQ(p::statEntry(source)->size, 0u);
  struct Case {
    const char* what;
    std::string dest;
  };
  for (const Case& c : {Case{"plain file", t / "ostype"}, Case{"file of /proc", "/proc/thread-self/comm"}}) {
    SCOPED_TRACE(c.what);
    std::string copied;
    ovk::Status st;
    // A thread of its own, whose name the second case may overwrite.
    std::thread([&] {
      auto in = p::openReadNoFollow(source);
      auto out = p::openFile(c.dest, p::OpenMode::Truncate, 0600);
      if (!in || !out) {
        st = ovk::Error("open failed");
        return;
      }
      st = p::copyFileData(*in, *out);
      (void)out->close();
      auto back = p::readFile(c.dest);
      copied = back ? *back : "<unreadable>";
    }).join();
    ASSERT_TRUE(st.ok()) << st.error().message;
    // A thread's name keeps at most 15 bytes, with a line end of its own.
    EXPECT_EQ(copied.substr(0, text->size()), *text);
  }
}

TEST(DirHandle, RenamesStayInTheOpenedFolderWhenItsPathBecomesALink) {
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

  // The checked folder is moved away and a link to another folder takes its name.
  ASSERT_EQ(::rename((t / "out").c_str(), (t / "moved").c_str()), 0);
  ASSERT_EQ(symlink((t / "elsewhere").c_str(), (t / "out").c_str()), 0);
  ASSERT_TRUE(dir->renameReplace(name, "dest.zip").ok());
  EXPECT_EQ(ovk::test::readFile(t / "moved/dest.zip"), "archive");
  EXPECT_FALSE(ovk::test::exists(t / "elsewhere/dest.zip"));
  EXPECT_TRUE(dir->removeFile("dest.zip").ok());
  EXPECT_TRUE(dir->removeFile("dest.zip").ok()) << "a missing file is not an error";
  EXPECT_FALSE(ovk::test::exists(t / "moved/dest.zip"));

  EXPECT_FALSE(p::DirHandle::open(t / "out").ok()) << "a link is not opened as a folder";
}

}  // namespace
