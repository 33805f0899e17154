// Packing a dump: the archive itself (read back with libzip and unzip), the
// one-step replacement, and what is left behind when writing fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <random>

#include "crash/crash.h"
#include "platform/fs.h"
#include "temp_dir.h"

namespace ovk::crash {
namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Names left in a folder other than the ones given.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  auto list = platform::listDir(dir);
  if (list)
    for (const auto& e : *list) out.push_back(e.name);
  return out;
}

struct Entry {
  std::string name;
  std::string data;
  std::uint16_t method = 0;
  std::time_t mtime = 0;
  std::uint8_t opsys = 0;
  std::uint32_t attributes = 0;
  zip_int64_t count = 0;
};

// The archive's first entry as libzip reads it back.
Entry readBack(const std::string& path) {
  Entry e;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (z == nullptr) return e;
  e.count = zip_get_num_entries(z, 0);
  zip_stat_t st;
  if (zip_stat_index(z, 0, 0, &st) == 0) {
    e.name = st.name;
    e.method = st.comp_method;
    e.mtime = st.mtime;
    e.data.resize(st.size);
    if (zip_file_t* f = zip_fopen_index(z, 0, 0)) {
      e.data.resize(static_cast<std::size_t>(zip_fread(f, e.data.data(), e.data.size())));
      zip_fclose(f);
    }
    zip_file_get_external_attributes(z, 0, 0, &e.opsys, &e.attributes);
  }
  zip_discard(z);
  return e;
}

class CrashZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeDirs(platform::joinPath(app.path(), "crashes")));
    ASSERT_TRUE(platform::makeDirs(out));
    dump = platform::joinPath(app.path(), "crashes", "abc-123.dmp");
    test::writeFile(dump, bytes);
    ASSERT_EQ(::chmod(dump.c_str(), 0640), 0);
    struct timespec ts[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dump.c_str(), ts, 0), 0);
  }
  test::TempDir app;
  std::string out = app / "out";
  std::string dump;
  // Mostly compressible, with an incompressible stretch.
  std::string bytes = std::string(300000, 'M') + randomBytes(200000, 7);
};

TEST_F(CrashZipTest, WritesOneDeflateEntryIdenticalToTheDump) {
  const std::string dest = platform::joinPath(out, "report.zip");
  ASSERT_TRUE(crashZIP(dump, dest));
  Entry e = readBack(dest);
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(e.name, "abc-123.dmp");
  EXPECT_TRUE(e.data == bytes);
  EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
  EXPECT_LE(std::llabs(static_cast<long long>(e.mtime) - 1700000000), 2);  // DOS time: 2-second steps
  EXPECT_EQ(e.opsys, ZIP_OPSYS_UNIX);
  EXPECT_EQ(e.attributes >> 16, 0100640u);
  EXPECT_EQ(std::system(("unzip -tq '" + dest + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.zip"});
}

TEST_F(CrashZipTest, ReplacesAnExistingDestinationInOneStep) {
  const std::string dest = platform::joinPath(out, "report.zip");
  const std::string old = platform::joinPath(app.path(), "old-view");
  test::writeFile(dest, "previous archive");
  // A second name for the old file: an in-place rewrite would show through it.
  ASSERT_EQ(::link(dest.c_str(), old.c_str()), 0);
  ASSERT_TRUE(crashZIP(dump, dest));
  EXPECT_EQ(test::readFile(old), "previous archive");
  EXPECT_TRUE(readBack(dest).data == bytes);
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.zip"});
}

TEST_F(CrashZipTest, RefusesBadSourcesAndDestinations) {
  const std::string fifo = platform::joinPath(app.path(), "crashes", "pipe.dmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sameButSpelledOtherwise = platform::joinPath(app.path(), "crashes") + "/./../crashes//ABC-123.DMP";
  struct Case {
    std::string source, dest, want;
  };
  const std::vector<Case> cases = {
      {dump, dump, "Tujuan ZIP tidak boleh menimpa sumber."},
      {dump, sameButSpelledOtherwise, "Tujuan ZIP tidak boleh menimpa sumber."},
      {platform::joinPath(app.path(), "crashes"), platform::joinPath(out, "d.zip"), "Sumber crash bukan file biasa."},
      {fifo, platform::joinPath(out, "p.zip"), "Sumber crash bukan file biasa."},
      {dump, "relative/x.zip", "Lokasi cache harus lokal dan absolut."},
      {"crashes/abc-123.dmp", platform::joinPath(out, "x.zip"), "Lokasi cache harus lokal dan absolut."},
  };
  for (const auto& c : cases) {
    auto st = crashZIP(c.source, c.dest);
    ASSERT_FALSE(st) << c.dest;
    EXPECT_EQ(st.error().message, c.want) << c.source << " -> " << c.dest;
  }
  EXPECT_TRUE(namesIn(out).empty());
  EXPECT_EQ(test::readFile(dump), bytes);
}

TEST_F(CrashZipTest, LinkOnTheDestinationPathIsRefused) {
  const std::string linkDir = app / "linked";
  ASSERT_EQ(::symlink(out.c_str(), linkDir.c_str()), 0);
  auto st = crashZIP(dump, platform::joinPath(linkDir, "x.zip"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Symlink/junction tidak diizinkan: " + linkDir);
  EXPECT_TRUE(namesIn(out).empty());
}

TEST_F(CrashZipTest, FailedRenameLeavesNoTemporaryFile) {
  // A non-empty folder where the archive should go cannot be replaced.
  const std::string dest = platform::joinPath(out, "taken.zip");
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(dest, "inside")));
  auto st = crashZIP(dump, dest);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find(dest), std::string::npos) << st.error().message;
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"taken.zip"});
}

TEST_F(CrashZipTest, MissingDestinationFolderWritesNothing) {
  auto st = crashZIP(dump, platform::joinPath(out, "nope", "x.zip"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(namesIn(out).empty());
}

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
