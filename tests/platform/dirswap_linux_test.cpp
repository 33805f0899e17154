// What only the POSIX layer's opens and copies meet: the mode bits of a
// created file, a pipe read to its end, and pseudo files of /proc, which
// the kernel's own copy gets wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/dirswap.h"
#include "temp_dir.h"

namespace p = ovk::platform;
using ovk::test::TempDir;

namespace {

TEST(DirSwap, CreatedFilesAreTheOwnersAlone) {
  TempDir t;
  auto fresh = p::createTruncated(t / "new", 0600);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(p::lstatEntry(t / "new")->mode & 0777, 0600u);
}

TEST(DirSwap, CopiesFromPipes) {
  // A pipe cannot be copied by the kernel's file copy; the plain loop takes over.
  TempDir t;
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

}  // namespace
