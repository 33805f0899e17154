#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "fault_files.h"
#include "temp_dir.h"

namespace p = ovk::platform;
using ovk::test::TempDir;
using std::chrono::milliseconds;

namespace {

// A /proc-like folder: one process per entry, its arguments in "cmdline".
void addProcess(const TempDir& root, const std::string& pid, std::string_view cmdline) {
  ASSERT_TRUE(p::makeDirs(root / pid).ok());
  ovk::test::writeFile(root / (pid + "/cmdline"), cmdline);
}

// Lets a walk blocked on the pipe go on (opening it for writing once).
void releasePipe(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

}  // namespace

TEST(ProcessList, ListsImageNamesOfProcessesWithArguments) {
  TempDir root;
  addProcess(root, "12", std::string("C:\\Games\\FiveM.exe\0-connect\0", 28));
  addProcess(root, "7", "/usr/bin/bash");
  addProcess(root, "3", "");  // a kernel thread
  ASSERT_TRUE(p::makeDirs(root / "self").ok());
  auto list = p::processListFrom(root.path(), milliseconds(5000));
  ASSERT_TRUE(list.ok()) << list.error().message;
  EXPECT_NE(list->find("\"FiveM.exe\",\"12\"\n"), std::string::npos) << *list;
  EXPECT_NE(list->find("\"bash\",\"7\"\n"), std::string::npos) << *list;
  EXPECT_EQ(list->find("\"3\""), std::string::npos) << *list;

  auto real = p::systemProcessRunner()->processList();
  ASSERT_TRUE(real.ok()) << real.error().message;
  EXPECT_NE(real->find(",\"" + std::to_string(::getpid()) + "\"\n"), std::string::npos);
}

// A walk that breaks off part way has not seen every process, and one it
// missed may be FiveM: the list is an error, never the part read so far.
TEST(ProcessList, AFailedReadOfTheFolderIsAnErrorNotAPartialList) {
  ovk::test::UnreadableFolder broken;
  if (!broken.failsHere()) GTEST_SKIP() << "this kernel reads the folder of an ended process as empty";
  auto list = p::processListFrom(broken.path(), milliseconds(5000));
  ASSERT_FALSE(list.ok()) << "a failed walk read as the list \"" << *list << "\"";
  EXPECT_EQ(list.error().message.rfind("readdir " + broken.path() + ": ", 0), 0u) << list.error().message;
}

// A process whose arguments cannot be read (stuck on a dead mount; here a
// pipe nobody writes) must not hold the check beyond its limit; a few stuck
// walks later, checks fail at once instead of leaving more threads behind.
TEST(ProcessList, StuckWalkIsGivenUpAfterTheLimit) {
  TempDir root;
  addProcess(root, "1", "/sbin/init");
  ASSERT_TRUE(p::makeDirs(root / "2").ok());
  const std::string stuck = root / "2/cmdline";
  ASSERT_EQ(mkfifo(stuck.c_str(), 0600), 0);

  // The pipe gets no writer until the test lets it go, so the message says
  // what ended each check, however long a busy machine took.
  const auto start = std::chrono::steady_clock::now();
  auto first = p::processListFrom(root.path(), milliseconds(300));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().timeout()) << first.error().message;
  EXPECT_NE(first.error().message.find("no answer after 300 ms"), std::string::npos) << first.error().message;
  std::string said;
  for (int i = 0; i < 20 && said.find("still unanswered") == std::string::npos; ++i) {
    auto list = p::processListFrom(root.path(), milliseconds(300));
    ASSERT_FALSE(list.ok());
    EXPECT_TRUE(list.error().timeout()) << list.error().message;
    said = list.error().message;
  }
  // Capped: even with an hour to wait, a check leaves no walk behind.
  auto capped = p::processListFrom(root.path(), std::chrono::hours(1));
  ASSERT_FALSE(capped.ok());
  EXPECT_NE(capped.error().message.find("earlier lists still unanswered"), std::string::npos)
      << "stuck walks pile up: " << capped.error().message;

  // Once the stuck reads end, checks work again.
  for (int i = 0; i < 10; ++i) releasePipe(stuck);
  ASSERT_EQ(::unlink(stuck.c_str()), 0);
  std::string last;
  for (int i = 0; i < 100; ++i) {
    auto list = p::processListFrom(root.path(), milliseconds(2000));
    if (list.ok()) return;
    last = list.error().message;
    for (int k = 0; k < 10; ++k) releasePipe(stuck);
    ::usleep(20000);
  }
  FAIL() << last;
}

// A failed wait says nothing about how the program ended: it must not read
// as a clean exit. With SIGCHLD ignored the system reaps children itself and
// every wait fails.
TEST(ProcessRun, FailedWaitIsAnErrorNotExitStatusZero) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
  auto r = p::systemProcessRunner()->run({"sh", "-c", "exit 3"}, milliseconds(5000));
  ::sigaction(SIGCHLD, &old, nullptr);
  if (r.ok()) {
    EXPECT_EQ(r->exitStatus, 3) << "a wait that failed was read as an exit status";
  } else {
    EXPECT_NE(r.error().message.find("wait"), std::string::npos) << r.error().message;
  }
  auto normal = p::systemProcessRunner()->run({"sh", "-c", "exit 3"}, milliseconds(5000));
  ASSERT_TRUE(normal.ok());
  EXPECT_EQ(normal->exitStatus, 3);
}

// A path that runs through a file names nothing, just as a missing one does:
// both are "not found" however the program or its folder was named.
TEST(ProcessRun, ProgramOrFolderBehindAFileIsNotFound) {
  TempDir t;
  ovk::test::writeFile(t / "file", "x");
  auto runner = p::systemProcessRunner();
  for (const std::string& program : {t / "missing/prog", t / "file/prog"}) {
    auto r = runner->run({program}, milliseconds(5000));
    ASSERT_FALSE(r.ok()) << program;
    EXPECT_TRUE(r.error().notFound()) << r.error().message;
    auto s = runner->startDetached({program}, t.path());
    ASSERT_FALSE(s.ok()) << program;
    EXPECT_TRUE(s.error().notFound()) << s.error().message;
  }
  for (const std::string& dir : {t / "missing", t / "file/dir"}) {
    auto s = runner->startDetached({"true"}, dir);
    ASSERT_FALSE(s.ok()) << dir;
    EXPECT_TRUE(s.error().notFound()) << s.error().message;
  }
}
