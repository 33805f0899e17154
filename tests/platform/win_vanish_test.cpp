// Entries that go while the layer looks at them: another program deleting a
// file or folder between the listing of its parent and the next look at it,
// or while its folder is being listed, makes it gone, never a failure; a
// fault that lasts still is one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/fs.h"
#include "platform/paths.h"
#include "temp_dir.h"
#include "win_support.h"

namespace p = ovk::platform;
using ovk::test::TempDir;

namespace {

// The entry at path opened as its deleter opens it (everything shared), and
// its deletion made pending: Windows removes it once the handle closes, and
// until then any new open of it fails as "access denied".
p::win::UniqueHandle deletePending(const std::string& path) {
  p::win::UniqueHandle h(::CreateFileW(p::win::widePath(path).c_str(), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return h;
  FILE_DISPOSITION_INFO info{TRUE};
  if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &info, sizeof info)) return {};
  return h;
}

TEST(WindowsVanishing, AnEntryWhoseDeletionIsPendingIsGone) {
  TempDir t;
  const std::string dir = t / "crashes";
  ovk::test::writeFile(dir + "/a.dmp", "dump");
  ovk::test::writeFile(dir + "/kept.dmp", "kept");
  ovk::test::writeFile(t / "emptied/inner", "x");
  ASSERT_TRUE(p::removeFile(t / "emptied/inner"));
  struct Case {
    const char* what;
    std::string path;
  };
  int shown = 0;
  for (const Case& c : {Case{"a file", dir + "/a.dmp"}, Case{"a folder", t / "emptied"}}) {
    SCOPED_TRACE(c.what);
    auto held = deletePending(c.path);
    ASSERT_TRUE(held) << p::win::systemMessage(::GetLastError());
    // Wine 8 keeps such an entry open to all until its last handle closes:
    // there is nothing to see.
    p::win::UniqueHandle again(::CreateFileW(p::win::widePath(c.path).c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (again) continue;
    ++shown;
    auto lst = p::lstatEntry(c.path);
    ASSERT_TRUE(lst.ok()) << lst.error().message;
    EXPECT_FALSE(lst->exists);
    auto st = p::statEntry(c.path);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().notFound()) << st.error().message;
    auto listed = p::listDir(c.path);
    ASSERT_FALSE(listed.ok());
    EXPECT_TRUE(listed.error().notFound()) << listed.error().message;
    // The folder holding it still lists, with what stays.
    auto parent = p::listDir(p::parentPath(c.path));
    ASSERT_TRUE(parent.ok()) << parent.error().message;
  }
  if (shown == 0) GTEST_SKIP() << "this system keeps an entry whose deletion is pending open to all";
}

// What tells a pending deletion from a real refusal, both "access denied":
// the failed call's NTSTATUS, set here as a failing call sets it.
TEST(WindowsVanishing, OnlyAPendingDeletionCountsAsGone) {
  using SetStatus = ULONG(NTAPI*)(LONG);
  auto set = reinterpret_cast<SetStatus>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlSetLastWin32ErrorAndNtStatusFromNtStatus")));
  ASSERT_NE(set, nullptr);
  struct Case {
    LONG status;
    bool gone;
  };
  for (const Case& c : {Case{static_cast<LONG>(0xC0000056), true},      // STATUS_DELETE_PENDING
                        Case{static_cast<LONG>(0xC0000022), false},     // STATUS_ACCESS_DENIED
                        Case{static_cast<LONG>(0xC0000043), false}}) {  // STATUS_SHARING_VIOLATION
    SCOPED_TRACE(c.status);
    set(c.status);
    const DWORD err = ::GetLastError();
    EXPECT_EQ(p::win::deletePending(err), c.gone) << err;
  }
}

TEST(WindowsVanishing, AFolderRemovedWhileItIsListedIsGoneOrListed) {
  TempDir t;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string dir = t / ("folder" + std::to_string(round));
    ASSERT_TRUE(p::makeDirs(dir));
    // Its remover holds it open for deletion a moment before it goes, as a
    // program removing a tree does.
    p::win::UniqueHandle remover(::CreateFileW(p::win::widePath(dir).c_str(), DELETE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(remover);
    std::thread removes([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 5 * 5));
      FILE_DISPOSITION_INFO info{TRUE};
      ::SetFileInformationByHandle(remover.get(), FileDispositionInfo, &info, sizeof info);
      remover = {};
    });
    auto listed = p::listDir(dir);
    removes.join();
    EXPECT_TRUE(listed.ok() || listed.error().notFound()) << listed.error().message;
    EXPECT_FALSE(ovk::test::exists(dir));
  }
}

TEST(WindowsVanishing, AFolderThatStaysUnreadableIsAFault) {
  TempDir t;
  const std::string dir = t / "held";
  ASSERT_TRUE(p::makeDirs(dir));
  // Held without any sharing: nothing lists it for as long as that lasts.
  p::win::UniqueHandle holder(::CreateFileW(p::win::widePath(dir).c_str(), FILE_LIST_DIRECTORY | DELETE, 0, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(holder);
  auto listed = p::listDir(dir);
  ASSERT_FALSE(listed.ok());
  EXPECT_FALSE(listed.error().notFound()) << listed.error().message;
  holder = {};
  EXPECT_TRUE(p::listDir(dir).ok());

  // A file where a folder is named, and a name Windows cannot hold.
  ovk::test::writeFile(t / "file", "x");
  for (const std::string& path : {t / "file", t / "a|b"}) {
    auto r = p::listDir(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_FALSE(r.error().notFound()) << r.error().message;
  }
}

}  // namespace
