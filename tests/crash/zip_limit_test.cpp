// Packing a dump when the disk takes no more: a file-size limit (setrlimit,
// in a forked child so that the limit stays there) makes the archive's
// writes fail part way. Linux only: Windows has no such limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "crash/crash.h"
#include "crash_zip_fixture.h"

namespace ovk::crash {
namespace {

using test::CrashZipTest;
using test::namesIn;

TEST_F(CrashZipTest, WriteFailureLeavesTheDestinationUnchanged) {
  // A file-size limit makes the archive's writes fail part way, as a full
  // disk would. It runs in a child so the limit stays there.
  const std::string dest = platform::joinPath(out, "report.zip");
  test::writeFile(dest, "previous archive");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto r = crashZIP(dump, dest);
    const bool sysText = !r && r.error().message.find("write") != std::string::npos;
    ::_exit(r ? 1 : sysText ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: packing succeeded, 2: failure without the platform's text";
  EXPECT_EQ(test::readFile(dest), "previous archive");
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.zip"});
}

}  // namespace
}  // namespace ovk::crash
