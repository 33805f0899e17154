// The Windows file layer on real files: UTF-16 names, long paths, the
// replace, exclusive creates, and reparse points refused or left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "game/installation.h"
#include "platform/dir_handle.h"
#include "platform/dirswap.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/owner_lock.h"
#include "platform/paths.h"
#include "platform/winheld.h"
#include "platform/wine.h"
#include "temp_dir.h"
#include "win_support.h"

namespace p = ovk::platform;
using ovk::test::TempDir;

namespace {

// The names as the system stores them, read back with the wide calls alone.
std::vector<std::wstring> namesOnDisk(const std::string& dir) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((p::win::toWide(dir) + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") out.push_back(n);
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> names(const std::vector<p::DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

}  // namespace

// Names a player's folders really carry: Indonesian words, letters outside
// the ANSI code page, emoji (surrogate pairs in UTF-16).
TEST(WindowsFiles, Utf16NamesRoundTrip) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const std::vector<Case> cases = {
      {"Pengaturan Grafis", L"Pengaturan Grafis"},
      {"Catatan Pemain \xC3\xA9\xC3\x9F", L"Catatan Pemain \u00E9\u00DF"},
      {"\xF0\x9F\x8E\xAE FiveM", L"\U0001F3AE FiveM"},
      {"Unduhan \xF0\x9F\x93\xA6 \xE2\x80\x99"
       "cache\xE2\x80\x99",
       L"Unduhan \U0001F4E6 \u2019cache\u2019"},
  };
  TempDir tmp;
  std::vector<std::wstring> expected;
  for (const auto& c : cases) {
    const std::string dir = tmp / c.utf8;
    ASSERT_TRUE(p::makeDirs(dir).ok()) << c.utf8;
    auto f = p::openFile(p::joinPath(dir, c.utf8 + ".txt"), p::OpenMode::Truncate);
    ASSERT_TRUE(f.ok()) << f.error().message;
    ASSERT_TRUE(f->writeAll(c.utf8).ok());
    ASSERT_TRUE(f->close().ok());
    EXPECT_EQ(namesOnDisk(dir), std::vector<std::wstring>{c.wide + L".txt"});
    EXPECT_EQ(ovk::test::readFile(p::joinPath(dir, c.utf8 + ".txt")), c.utf8);
    expected.push_back(c.wide);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesOnDisk(tmp.path()), expected);

  auto listed = p::listDir(tmp.path());
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  std::vector<std::string> want;
  for (const auto& c : cases) want.push_back(c.utf8);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(*listed), want);
  for (const auto& e : *listed) EXPECT_TRUE(e.status.isDir) << e.name;

  // Renamed onto an emoji name and removed whole, through UTF-8 paths only.
  const std::string moved = tmp / "\xF0\x9F\x9A\x80 pindah";
  ASSERT_TRUE(p::renameReplace(tmp / cases[2].utf8, moved).ok());
  EXPECT_TRUE(ovk::test::exists(p::joinPath(moved, cases[2].utf8 + ".txt")));
  ASSERT_TRUE(p::removeAll(moved).ok());
  EXPECT_FALSE(ovk::test::exists(moved));
}

// Beyond the classic 260 characters every call still works.
TEST(WindowsFiles, LongPathsWork) {
  TempDir tmp;
  std::string deep = tmp.path();
  while (deep.size() < 400) deep = p::joinPath(deep, std::string(40, 'd') + "-folder");
  const std::string file = p::joinPath(deep, "cache.bin");
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(p::makeDirs(deep).ok());
  ovk::test::writeFile(file, "isi");
  EXPECT_EQ(ovk::test::readFile(file), "isi");
  auto st = p::lstatEntry(file);
  ASSERT_TRUE(st.ok()) << st.error().message;
  EXPECT_TRUE(st->isRegular);
  EXPECT_EQ(st->size, 3u);
  ASSERT_TRUE(p::renameReplace(file, p::joinPath(deep, "cache2.bin")).ok());
  auto listed = p::listDir(deep);
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  EXPECT_EQ(names(*listed), std::vector<std::string>{"cache2.bin"});
  auto unique = p::createUniqueDir(deep, "stage-");
  ASSERT_TRUE(unique.ok()) << unique.error().message;
  ASSERT_TRUE(p::removeAll(p::joinPath(tmp.path(), std::string(40, 'd') + "-folder")).ok());
  EXPECT_FALSE(ovk::test::exists(deep));
}

// The replace is one step, through a temporary file of the held folder. A
// reader that still holds the target makes Windows refuse the replace (Wine
// too): then nothing is lost, both files stay as they were.
TEST(WindowsFiles, ReplaceIsOneStepAndLosesNothingWhenRefused) {
  TempDir tmp;
  const std::string target = tmp / "fivem.cfg";
  ovk::test::writeFile(target, "lama");
  auto dir = p::DirHandle::open(tmp.path());
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  auto write = [&](std::string_view bytes) {
    auto f = dir->createUniqueFile(".fivem-", ".tmp");
    EXPECT_TRUE(f.ok()) << f.error().message;
    EXPECT_TRUE(f->writeAll(bytes).ok());
    EXPECT_TRUE(f->sync().ok());
    EXPECT_TRUE(f->close().ok());
    return p::baseName(f->path());
  };

  {
    auto reader = p::openFile(target, p::OpenMode::Read);
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    const std::string pending = write("baru");
    auto refused = dir->renameReplace(pending, "fivem.cfg");
    if (!refused.ok()) {
      EXPECT_EQ(ovk::test::readFile(target), "lama");
      EXPECT_EQ(ovk::test::readFile(tmp / pending), "baru");
      ASSERT_TRUE(dir->removeFile(pending).ok());
    }
    char buf[16];
    auto n = reader->read(buf, sizeof buf);
    ASSERT_TRUE(n.ok()) << n.error().message;
    EXPECT_EQ(std::string(buf, *n), "lama");
  }

  const std::string next = write("baru");
  auto replaced = dir->renameReplace(next, "fivem.cfg");
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  ASSERT_TRUE(dir->sync().ok());
  EXPECT_EQ(ovk::test::readFile(target), "baru");
  auto listed = p::listDir(tmp.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(names(*listed), std::vector<std::string>{"fivem.cfg"});
}

// A reader that holds the target only for a moment, as the launcher's own
// reads of fivem.cfg do (they take no lock) or FiveM reading it, does not
// make the replace fail: it lands once the reader has let go. The reader
// lets go as soon as the replace begins, not after a fixed time that a busy
// machine could stretch past the replace's half second of asking again.
// (That a reader held throughout is refused is the test above.)
TEST(WindowsFiles, ReplaceWaitsForAReaderThatLetsGo) {
  TempDir tmp;
  const std::string target = tmp / "fivem.cfg";
  ovk::test::writeFile(target, "lama");
  ovk::test::writeFile(tmp / ".fivem-1.tmp", "baru");
  auto reader = p::openFile(target, p::OpenMode::Read);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  std::mutex mu;
  std::condition_variable cv;
  bool begun = false;
  std::thread letGo([&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return begun; });
    EXPECT_TRUE(reader->close().ok());
  });
  {
    std::lock_guard lock(mu);
    begun = true;
  }
  cv.notify_all();
  auto replaced = p::renameReplace(tmp / ".fivem-1.tmp", target);
  letGo.join();
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  EXPECT_EQ(ovk::test::readFile(target), "baru");
  EXPECT_FALSE(ovk::test::exists(tmp / ".fivem-1.tmp"));
}

// Exclusive names are never an existing entry; positional reads leave the
// cursor; appends go to the end; a read-only file still goes with remove.
TEST(WindowsFiles, CreatesReadsAndRemovesAsThePosixLayerDoes) {
  TempDir tmp;
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    auto f = p::createUniqueFile(tmp.path(), "x-", ".tmp");
    ASSERT_TRUE(f.ok()) << f.error().message;
    EXPECT_TRUE(made.insert(f->path()).second) << f->path();
  }

  const std::string log = tmp / "launcher.log";
  for (std::string_view line : {"satu\n", "dua\n"}) {
    auto f = p::openFile(log, p::OpenMode::Append);
    ASSERT_TRUE(f.ok()) << f.error().message;
    ASSERT_TRUE(f->writeAll(line).ok());
  }
  auto f = p::openFile(log, p::OpenMode::Read);
  ASSERT_TRUE(f.ok());
  char buf[8];
  auto first = f->read(buf, 4);
  ASSERT_TRUE(first.ok());
  auto at = f->readAt(5, buf, 3);
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(std::string(buf, *at), "dua");
  auto next = f->read(buf, 1);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(std::string(buf, *next), "\n");
  EXPECT_EQ(*f->size(), 9u);
  ASSERT_TRUE(f->close().ok());

  auto readOnly = p::openFile(tmp / "ro.txt", p::OpenMode::Truncate, 0444);
  ASSERT_TRUE(readOnly.ok());
  ASSERT_TRUE(readOnly->writeAll("x").ok());
  ASSERT_TRUE(readOnly->close().ok());
  auto st = p::lstatEntry(tmp / "ro.txt");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st->mode & 0222, 0u);
  ASSERT_TRUE(p::removeFile(tmp / "ro.txt").ok());
  EXPECT_FALSE(ovk::test::exists(tmp / "ro.txt"));
  EXPECT_TRUE(p::removeFile(tmp / "ro.txt").ok()) << "a missing file is no error";

  auto folder = p::readFile(tmp.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind, ovk::ErrorKind::NotRegular);
  auto missing = p::readFile(tmp / "tidak-ada.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().notFound()) << missing.error().message;
  auto missingStat = p::lstatEntry(tmp / "tidak-ada/di/sini");
  ASSERT_TRUE(missingStat.ok());
  EXPECT_FALSE(missingStat->exists);
  auto notFolder = p::listDir(log);
  ASSERT_FALSE(notFolder.ok());
  EXPECT_FALSE(notFolder.error().notFound()) << notFolder.error().message;
  EXPECT_TRUE(p::listDir(tmp / "tidak-ada").error().notFound());

  ovk::test::writeFile(tmp / "tree/a/b/ro.txt", "x");
  ASSERT_TRUE(::SetFileAttributesW(p::win::toWide(tmp / "tree/a/b/ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(p::removeAll(tmp / "tree").ok());
  EXPECT_FALSE(ovk::test::exists(tmp / "tree"));
}

// An open folder cannot be moved away (and a junction put in its place)
// while it is held: names joined to it reach that very folder.
TEST(WindowsFiles, HeldFolderStaysInPlace) {
  TempDir tmp;
  ASSERT_TRUE(p::makeDirs(tmp / "crashes").ok());
  {
    auto dir = p::DirHandle::open(tmp / "crashes");
    ASSERT_TRUE(dir.ok()) << dir.error().message;
    EXPECT_FALSE(::MoveFileExW(p::win::toWide(tmp / "crashes").c_str(), p::win::toWide(tmp / "moved").c_str(), 0))
        << "renamed while held (" << ovk::test::wineVersion().value_or("Windows") << ")";
  }
  EXPECT_TRUE(::MoveFileExW(p::win::toWide(tmp / "crashes").c_str(), p::win::toWide(tmp / "moved").c_str(), 0));
}

namespace {

using namespace std::chrono_literals;

// What an Explorer window on a folder, or a virus scanner reading a file,
// does to it: holds it open without letting it be moved or removed.
HANDLE holdEntry(const std::string& path) {
  return ::CreateFileW(p::win::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Lets go of h after longer than a single file's replace waits (about half
// a second) and well inside the patience of a folder's rename or removal.
std::thread letGoLater(HANDLE h) {
  return std::thread([h] {
    std::this_thread::sleep_for(1500ms);
    ::CloseHandle(h);
  });
}

}  // namespace

// The folder swap's renames wait while something holds the folder, and name
// the cause once it is held for too long; both names stay as they were then.
TEST(WindowsFiles, FolderRenameWaitsForAHolder) {
  TempDir tmp;
  ovk::test::writeFile(tmp / "stage/data/a.bin", "baru");
  HANDLE held = holdEntry(tmp / "stage");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread letGo = letGoLater(held);
  auto moved = p::renameReplace(tmp / "stage", tmp / "target");
  letGo.join();
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(ovk::test::readFile(tmp / "target/data/a.bin"), "baru");

  p::win::UniqueHandle kept(holdEntry(tmp / "target"));
  ASSERT_TRUE(kept);
  auto refused = p::renameReplace(tmp / "target", tmp / "backup");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, p::win::folderInUseMessage(tmp / "target"));
  EXPECT_TRUE(ovk::test::exists(tmp / "target/data/a.bin"));
  EXPECT_FALSE(ovk::test::exists(tmp / "backup"));
}

// The tree removal waits while a file below is held, and names the cause
// once it is held for too long.
TEST(WindowsFiles, TreeRemovalWaitsForAHolder) {
  TempDir tmp;
  ovk::test::writeFile(tmp / "stage/a/b/baru.bin", "baru");
  ovk::test::writeFile(tmp / "stage/a/lain.bin", "lain");
  HANDLE held = holdEntry(tmp / "stage/a/b/baru.bin");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread letGo = letGoLater(held);
  auto removed = p::removeAll(tmp / "stage");
  letGo.join();
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  EXPECT_FALSE(ovk::test::exists(tmp / "stage"));

  ovk::test::writeFile(tmp / "cache/a/baru.bin", "baru");
  p::win::UniqueHandle kept(holdEntry(tmp / "cache/a/baru.bin"));
  ASSERT_TRUE(kept);
  auto refused = p::removeAll(tmp / "cache");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, p::win::folderInUseMessage(tmp / "cache"));
  EXPECT_EQ(ovk::test::readFile(tmp / "cache/a/baru.bin"), "baru");
}

// A link to a folder shows as a reparse point (Wine: a Unix link to a folder;
// Windows: a symbolic link), is refused by every open that refuses links,
// and is removed as itself: what it points to stays.
TEST(WindowsFiles, FolderLinksAreSeenAndNeverFollowed) {
  TempDir tmp;
  const std::string outside = tmp / "luar";
  ovk::test::writeFile(p::joinPath(outside, "penting.txt"), "jangan dihapus");
  ASSERT_TRUE(p::makeDirs(tmp / "cache").ok());
  const std::string link = tmp / "cache/tautan";
  auto kind = ovk::test::makeFolderLink(link, outside);
  if (kind == ovk::test::LinkKind::None) GTEST_SKIP() << "this system makes no folder link a program can see";

  auto st = p::lstatEntry(link);
  ASSERT_TRUE(st.ok()) << st.error().message;
  EXPECT_TRUE(st->isReparsePoint);
  EXPECT_FALSE(st->isDir);
  EXPECT_EQ(st->isSymlink, kind == ovk::test::LinkKind::Symlink);
  auto followed = p::statEntry(link);
  ASSERT_TRUE(followed.ok()) << followed.error().message;
  EXPECT_TRUE(followed->isDir);

  auto listed = p::listDir(tmp / "cache");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0].status.isReparsePoint);
  EXPECT_FALSE((*listed)[0].status.isDir);

  EXPECT_FALSE(p::DirHandle::open(link).ok());
  EXPECT_FALSE(p::openReadNoFollow(link).ok());
  EXPECT_FALSE(p::readFile(link).ok());

  // Removed as the link it is; Wine cannot remove a Unix link to a folder
  // through any Windows call and refuses, and then too nothing beyond the
  // link is touched.
  auto removed = p::removeAll(tmp / "cache");
  if (kind == ovk::test::LinkKind::UnixLink && !removed.ok()) {
    EXPECT_NE(removed.error().message.find("tautan"), std::string::npos) << removed.error().message;
    ovk::test::removeUnixLink(link);
    removed = p::removeAll(tmp / "cache");
  }
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  EXPECT_FALSE(ovk::test::exists(tmp / "cache"));
  EXPECT_EQ(ovk::test::readFile(p::joinPath(outside, "penting.txt")), "jangan dihapus");
}

// A file link is refused where a plain file is wanted, and a write never
// goes through it. Only Windows makes one a program can see: Wine shows a
// Unix link to a file as the file itself.
TEST(WindowsFiles, FileLinksAreRefused) {
  TempDir tmp;
  const std::string target = tmp / "asli.cfg";
  ovk::test::writeFile(target, "asli");
  const std::string link = tmp / "fivem.cfg";
  if (!ovk::test::makeFileLink(link, target)) GTEST_SKIP() << "no file link a program can see on this system";
  EXPECT_EQ(p::readFile(link).error().kind, ovk::ErrorKind::NotRegular);
  EXPECT_FALSE(p::openFile(link, p::OpenMode::Truncate).ok());
  EXPECT_FALSE(p::openFile(link, p::OpenMode::Append).ok());
  EXPECT_FALSE(p::openReadNoFollow(link).ok());
  EXPECT_EQ(ovk::test::readFile(target), "asli");
  ASSERT_TRUE(p::removeFile(link).ok());
  EXPECT_EQ(ovk::test::readFile(target), "asli");
}

// The known folders are the session's variables, read as UTF-16: a user name
// outside the ANSI code page survives.
TEST(WindowsFiles, KnownFoldersComeFromTheEnvironment) {
  const std::string profile = "C:\\Users\\Pemain \xF0\x9F\x8E\xAE \xC3\xA9";
  ovk::test::ScopedEnv user("USERPROFILE", profile);
  ovk::test::ScopedEnv roaming("APPDATA", profile + "\\AppData\\Roaming");
  ovk::test::ScopedEnv local("LOCALAPPDATA", profile + "\\AppData\\Local");
  EXPECT_EQ(p::userProfileDir(), profile);
  EXPECT_EQ(p::appDataDir(), profile + "\\AppData\\Roaming");
  EXPECT_EQ(p::localAppDataDir(), profile + "\\AppData\\Local");
  // FiveM runs as a program of the same user, without a Wine prefix,
  // whichever FiveM.app was chosen.
  EXPECT_FALSE(p::wine::used());
  auto game = ovk::game::gameFolders("D:\\Games\\FiveM\\FiveM.app");
  EXPECT_EQ(game.localAppData, p::localAppDataDir());
  EXPECT_EQ(game.appData, p::appDataDir());
  EXPECT_EQ(game.userProfile, profile);
  EXPECT_EQ(game.winePrefix, "");
  ovk::test::ScopedEnv none("APPDATA", std::nullopt);
  EXPECT_EQ(p::appDataDir(), "");
}

// The owner lock on Windows: a second handle, even in the same process, cannot
// take a lock that is held; the note stays readable to other handles (the
// locked byte lies past it); a released lock is taken again; a name that is
// taken is nothing rather than an error.
TEST(WindowsFiles, OwnerLockHeldByOneHandle) {
  TempDir tmp;
  const std::string path = tmp / "tahap.lock";
  auto first = p::OwnerLock::create(path);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(*first);
  auto again = p::OwnerLock::create(path);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(*again);
  ASSERT_TRUE((*first)->setNote("old-tree"));
  auto second = p::OwnerLock::tryTake(path);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(*second);
  EXPECT_EQ(ovk::test::readFile(path), "old-tree");
  ASSERT_TRUE((*first)->setNote(""));
  (*first)->release();
  auto third = p::OwnerLock::tryTake(path);
  ASSERT_TRUE(third) << third.error().message;
  ASSERT_TRUE(*third);
  EXPECT_EQ(*(*third)->note(), "");
  ASSERT_TRUE((*third)->remove());
  EXPECT_FALSE(p::lstatEntry(path)->exists);
  auto gone = p::OwnerLock::tryTake(path);
  ASSERT_TRUE(gone) << gone.error().message;
  EXPECT_FALSE(*gone);
}
