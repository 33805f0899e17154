#include "platform/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "fault_files.h"
#include "temp_dir.h"

namespace p = ovk::platform;
using ovk::test::TempDir;

TEST(Fs, UniqueCreationNeverReusesAName) {
  TempDir t;
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    auto f = p::createUniqueFile(t.path(), "settings-", ".tmp");
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(names.insert(f->path()).second);
    EXPECT_TRUE(p::baseName(f->path()).starts_with("settings-"));
    EXPECT_TRUE(f->path().ends_with(".tmp"));
  }
  auto d = p::createUniqueDir(t.path(), ".stage-");
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(p::statEntry(*d)->isDir);
}

TEST(Fs, StatusDoesNotFollowLinksAndListingIsSorted) {
  TempDir t;
  ovk::test::writeFile(t / "b", "12345");
  ASSERT_TRUE(p::makeDirs(t / "a/x/y").ok());
  ASSERT_EQ(symlink("b", (t / "c").c_str()), 0);
  auto link = p::lstatEntry(t / "c");
  ASSERT_TRUE(link.ok());
  EXPECT_TRUE(link->isSymlink);
  EXPECT_FALSE(link->isRegular);
  EXPECT_TRUE(p::statEntry(t / "c")->isRegular);
  EXPECT_EQ(p::statEntry(t / "b")->size, 5u);
  EXPECT_FALSE(p::lstatEntry(t / "missing")->exists);
  EXPECT_TRUE(p::statEntry(t / "missing").error().notFound());

  auto list = p::listDir(t.path());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "a");
  EXPECT_EQ((*list)[1].name, "b");
  EXPECT_EQ((*list)[2].name, "c");

  // Removing a tree never follows a link out of it.
  ASSERT_EQ(symlink(t.path().c_str(), (t / "a/x/back").c_str()), 0);
  ASSERT_TRUE(p::removeAll(t / "a").ok());
  EXPECT_FALSE(ovk::test::exists(t / "a"));
  EXPECT_TRUE(ovk::test::exists(t / "b"));
}

TEST(Fs, RenameReplacesTarget) {
  TempDir t;
  ovk::test::writeFile(t / "new", "new");
  ovk::test::writeFile(t / "old", "old");
  ASSERT_TRUE(p::renameReplace(t / "new", t / "old").ok());
  EXPECT_EQ(ovk::test::readFile(t / "old"), "new");
  EXPECT_FALSE(ovk::test::exists(t / "new"));
  EXPECT_TRUE(p::syncDir(t.path()).ok());
}

namespace {

// A listening Unix socket at path (closed when the object goes).
struct SocketEntry {
  int fd = -1;
  explicit SocketEntry(const std::string& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "bind " << path;
  }
  ~SocketEntry() { ::close(fd); }
};

}  // namespace

// What is read is judged on the opened descriptor: a pipe is never waited
// on, a final link is not followed, a folder or socket is no file.
TEST(Fs, ReadFileTakesOnlyPlainFiles) {
  TempDir t;
  ovk::test::writeFile(t / "plain", "12345");
  ASSERT_TRUE(p::makeDirs(t / "folder").ok());
  ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("plain", (t / "link").c_str()), 0);
  SocketEntry sock(t / "sock");
  struct Case {
    const char* name;
    ovk::ErrorKind kind;  // of the failure (ignored for the plain file)
  } cases[] = {
      {"plain", ovk::ErrorKind::Generic}, {"folder", ovk::ErrorKind::NotRegular},
      {"pipe", ovk::ErrorKind::NotRegular}, {"link", ovk::ErrorKind::NotRegular},
      {"sock", ovk::ErrorKind::Generic /* cannot be opened at all */}, {"missing", ovk::ErrorKind::NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ovk::test::answeredWithin(10, t / c.name, [&] { return p::readFile(t / c.name, 5); });
    if (std::string_view(c.name) == "plain") {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(*r, "12345");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, c.kind) << r.error().message;
    }
  }
  auto big = p::readFile(t / "plain", 4);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().kind, ovk::ErrorKind::TooLarge);

  // Opening for reading does not wait for a pipe's writer either.
  auto opened = ovk::test::answeredWithin(10, t / "pipe", [&] { return p::openFile(t / "pipe", p::OpenMode::Read); });
  EXPECT_TRUE(opened.ok());
}

// Files opened for writing were checked just before; a link put in their
// place is refused, and its target stays as it was.
TEST(Fs, WritingNeverGoesThroughAFinalLink) {
  TempDir t;
  ovk::test::writeFile(t / "target", "keep");
  ASSERT_EQ(symlink("target", (t / "package").c_str()), 0);
  for (auto mode : {p::OpenMode::Append, p::OpenMode::Truncate}) {
    auto f = p::openFile(t / "package", mode);
    EXPECT_FALSE(f.ok());
  }
  EXPECT_EQ(ovk::test::readFile(t / "target"), "keep");
  auto fresh = p::openFile(t / "new", p::OpenMode::Append);
  ASSERT_TRUE(fresh.ok());
  EXPECT_TRUE(fresh->writeAll("x").ok());
}

// Only a missing folder is "not found"; a file where a folder should be is
// a failure of its own.
TEST(Fs, ListingAFileIsNoMissingFolder) {
  TempDir t;
  ovk::test::writeFile(t / "plugins", "");
  auto file = p::listDir(t / "plugins");
  ASSERT_FALSE(file.ok());
  EXPECT_FALSE(file.error().notFound()) << file.error().message;
  EXPECT_TRUE(p::listDir(t / "missing").error().notFound());
  EXPECT_TRUE(p::listDir(t / "plugins/below").error().notFound());
}

// FiveM writes and deletes its files while the launcher counts them: entries
// that vanish between the listing and their status are left out, and no
// listing fails for it.
TEST(Fs, ListingsSurviveEntriesComingAndGoing) {
  TempDir t;
  ASSERT_TRUE(p::makeDirs(t / "churn").ok());
  for (int i = 0; i < 50; ++i) ovk::test::writeFile(t / ("churn/keep" + std::to_string(i)), "k");
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (unsigned n = 0; !stop; ++n) {
      std::string f = t / ("churn/f" + std::to_string(n % 64));
      std::string d = t / ("churn/d" + std::to_string(n % 16));
      int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) ::close(fd);
      ::mkdir(d.c_str(), 0700);
      ::unlink(f.c_str());
      ::rmdir(d.c_str());
    }
  });
  int failures = 0;
  std::string firstFailure;
  for (int i = 0; i < 500; ++i) {
    auto list = p::listDir(t / "churn");
    if (!list.ok()) {
      if (failures++ == 0) firstFailure = list.error().message;
      continue;
    }
    int kept = 0;
    for (const auto& e : *list) {
      EXPECT_TRUE(e.status.exists) << e.name;
      if (e.name.starts_with("keep")) ++kept;
    }
    EXPECT_EQ(kept, 50);
  }
  stop = true;
  churn.join();
  EXPECT_EQ(failures, 0) << firstFailure;

  // A real failure still fails: a folder that may not be read.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod((t / "churn").c_str(), 0), 0);
    EXPECT_FALSE(p::listDir(t / "churn").ok());
    ::chmod((t / "churn").c_str(), 0700);
  }
}

// A folder swapped for a link while the tree is being removed is removed as
// the link; what the link points to is never entered.
TEST(Fs, RemovingATreeNeverFollowsAFolderSwappedForALink) {
  TempDir t;
  ASSERT_TRUE(p::makeDirs(t / "outside").ok());
  for (int i = 0; i < 20; ++i) ovk::test::writeFile(t / ("outside/keep" + std::to_string(i)), "k");
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(p::makeDirs(t / "tree/victim").ok());
    for (int i = 0; i < 20; ++i) ovk::test::writeFile(t / ("tree/victim/f" + std::to_string(i)), "v");
    ASSERT_EQ(symlink((t / "outside").c_str(), (t / "tree/other").c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      std::string a = t / "tree/victim", b = t / "tree/other";
      while (!stop) {
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) break;
      }
    });
    (void)p::removeAll(t / "tree");  // may fail while the swap goes on; must not escape
    stop = true;
    swapper.join();
    (void)p::removeAll(t / "tree");
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(ovk::test::exists(t / ("outside/keep" + std::to_string(i)))) << "round " << round;
    }
  }
}
