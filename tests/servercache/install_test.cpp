// Installation of real packages into a real FiveM folder tree.
#include "servercache/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "install_fixture.h"
#include "links.h"
#include "not_a_file.h"
#include "pathguard/cache_paths.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/stage.h"
#include "servercache/tree.h"
#include "servercache/verify.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace sc = ovk::servercache;
namespace pf = ovk::platform;
using ovk::Status;
using ovk::test::snapshotTree;
using ovk::test::unixEntry;
using ovk::test::ZipEntry;

namespace {

using ovk::servercache::test::InstallTest;
using ovk::test::fileEntry;

// Every package here breaks one rule on names, types or duplicates. The refusal must carry that
// rule's message and leave the whole app folder as it was.
TEST_F(InstallTest, RefusedPackagesWriteNothing) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string message;
  };
  const std::string unsafe(ovk::pathguard::kMsgNameUnsafe);
  const std::string invalid(ovk::pathguard::kMsgNameInvalid);
  const std::string forbidden(sc::kMsgForbiddenType);
  const std::string dup(sc::kMsgDuplicatePath);
  // Some cases put a harmless entry first, such as ok.txt before ../x, so a refusal must also
  // cover entries that would pass alone. In a/b/../../../x two steps undo a and b and the third
  // leaves the target. Mode 0120777 marks a symbolic link whose content is its destination.
  std::vector<Case> cases = {
      {"parent with slash", {fileEntry("ok.txt", "a"), fileEntry("../x", "evil")}, unsafe},
      {"parent with backslash", {fileEntry("a\\..\\..\\x", "evil")}, unsafe},
      {"parent deep inside", {fileEntry("a/b/../../../x", "evil")}, unsafe},
      {"rooted slash", {fileEntry("/etc/x", "evil")}, invalid},
      {"rooted backslash", {fileEntry("\\x", "evil")}, invalid},
      {"drive letter", {fileEntry("C:/x", "evil")}, invalid},
      {"stream name", {fileEntry("a:b", "evil")}, invalid},
      {"device name", {fileEntry("con.txt", "a")}, unsafe},
      {"device name in a folder", {fileEntry("maps/AUX", "a")}, unsafe},
      {"device name with two dots", {fileEntry("nul.tar.gz", "a")}, unsafe},
      {"numbered device", {fileEntry("sub\\LPT1", "a")}, unsafe},
      {"trailing dot", {fileEntry("name.", "a")}, unsafe},
      {"symbolic link", {fileEntry("a.txt", "a"), unixEntry("link", 0120777, "/etc/passwd")}, forbidden},
      {"case duplicate", {fileEntry("Data/X.bin", "1"), fileEntry("data/x.bin", "2")}, dup},
      {"folder and file", {ZipEntry{"a/", "", false, {}, 0, false, true}, fileEntry("a", "2")}, dup},
      {"separator duplicate", {fileEntry("a\\b", "1"), fileEntry("a/b", "2")}, dup},
      {"doubled separator duplicate", {fileEntry("a//b", "1"), fileEntry("a/b", "2")}, dup},
      {"non-ASCII case duplicate", {fileEntry("\xC3\x84rger.txt", "1"), fileEntry("\xC3\xA4rger.txt", "2")}, dup},
  };
  // With an old tree in place, the snapshots would also show damage to files that were already
  // installed.
  writeOldTree();
  const auto before = snapshotTree(app);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = install(c.entries);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, c.message);
    EXPECT_EQ(snapshotTree(app), before);
    EXPECT_TRUE(dataExtras().empty());
  }
}

TEST_F(InstallTest, DistinctNamesThatOnlyLookAlikeAreAccepted) {
  // COM0, LPT10, CONSOLE and dot files are ordinary names; so are names that
  // differ by more than letter case.
  auto s = install({fileEntry("COM0", "1"), fileEntry("LPT10", "2"), fileEntry("CONSOLE.txt", "3"),
                    fileEntry(".hidden", "4"), fileEntry("a/b", "5"), fileEntry("a/bb", "6")});
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(ovk::test::readFile(target + "/CONSOLE.txt"), "3");
  // a/b is the beginning of a/bb as text but not its parent folder, so the two files must not
  // count as a clash.
  EXPECT_EQ(ovk::test::readFile(target + "/a/bb"), "6");
}

// The new tree is the old one with the package laid over it, and the replaced tree is kept whole
// as the backup.
TEST_F(InstallTest, InstallOverExistingTreeKeepsOldFilesAndMakesOneBackup) {
  writeOldTree();
  const auto oldTree = snapshotTree(target);
  // A folder marked only by its DOS directory attribute (0x10), with no slash at the end of its
  // name. It must become a folder, not an empty file.
  ZipEntry dosFolder = fileEntry("textures", "");
  dosFolder.opsys = ZIP_OPSYS_DOS;
  dosFolder.attrs = 0x10;
  auto s = install({fileEntry("maps/city.bin", "new city", true), fileEntry("new\\sub\\n.txt", "fresh"), dosFolder,
                    ZipEntry{"empty/", "", false, {}, 0, false, true}});
  ASSERT_TRUE(s.ok()) << s.error().message;

  auto now = snapshotTree(target);
  // keep.txt is not in the package, so it can only have come from the old tree.
  EXPECT_EQ(now["keep.txt"], "old keep");
  EXPECT_EQ(now["maps/city.bin"], "new city");
  // The package spells this name with backslashes, and they become folder levels.
  EXPECT_EQ(now["new/sub/n.txt"], "fresh");
  EXPECT_EQ(now["textures"], "<dir>");
  EXPECT_EQ(now["empty"], "<dir>");

  auto extras = dataExtras();
  ASSERT_EQ(extras.size(), 1u) << "one backup, no stage";
  EXPECT_EQ(extras[0].rfind("server-cache-priv.ovk-backup-", 0), 0u);
  // The backup still holds the old maps/city.bin, so the new content was not written into the old
  // tree.
  EXPECT_EQ(snapshotTree(app + "/data/" + extras[0]), oldTree);

  auto st = pf::lstatEntry(target + "/new/sub/n.txt");
  ASSERT_TRUE(st.ok());
#ifndef _WIN32
  EXPECT_EQ(st->mode & 0777, 0600u);  // Windows files have no mode bits
#endif
}

TEST_F(InstallTest, OldTreeItemThatIsNoLongerAFileIsRefusedWithoutWaiting) {
  // The copy of the old tree opens what the walk saw as a file; a pipe (a
  // device on Windows) put there must neither hold the open nor be read as a
  // file.
  ovk::test::writeFile(t / "src", "x");
  auto s = sc::cacheCopyFile(ovk::test::notAFileIn(t.path(), "fifo"), t / "dst");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, sc::kMsgUnsupportedFileType);
  // Copies to the path the refused copy aimed at, so the refusal must not leave anything there
  // that blocks a good copy.
  ASSERT_TRUE(sc::cacheCopyFile(t / "src", t / "dst").ok());
  EXPECT_EQ(ovk::test::readFile(t / "dst"), "x");
}

TEST_F(InstallTest, PackagesAreJudgedWithoutInstalling) {
  ovk::test::writeZip(pkg, {fileEntry("a.txt", "A"), fileEntry("b/c.txt", "C")});
  // The target lies below a folder that does not exist. Judging a package needs only the path, and
  // the last check shows that no folder was made for it.
  EXPECT_TRUE(sc::cacheValidatePackage(pkg, t / "nowhere/server-cache-priv").ok());
  // a.txt and A.TXT differ only in letter case, which makes them the same path.
  ovk::test::writeZip(pkg, {fileEntry("a.txt", "A"), fileEntry("A.TXT", "B")});
  auto dup = sc::cacheValidatePackage(pkg, t / "nowhere/server-cache-priv");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message, sc::kMsgDuplicatePath);
  ovk::test::writeZip(pkg, {unixEntry("link", 0120777, "/etc/passwd")});
  auto link = sc::cacheValidatePackage(pkg, t / "nowhere/server-cache-priv");
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error().message, sc::kMsgForbiddenType);
  EXPECT_FALSE(ovk::test::exists(t / "nowhere"));
}

TEST_F(InstallTest, FirstInstallMakesNoBackup) {
  auto s = install({fileEntry("a.txt", "A")});
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(ovk::test::readFile(target + "/a.txt"), "A");
  // There was no tree to replace, so neither a backup nor a stage may remain beside the target.
  EXPECT_TRUE(dataExtras().empty());
}

TEST_F(InstallTest, BackupNameCarriesUtcTimeToTheNanosecond) {
  using namespace std::chrono;
  sys_days day = year{2026} / 3 / 4;
  // This t hides the fixture's temporary folder of the same name.
  auto t = system_clock::time_point(day + hours(5) + minutes(6) + seconds(7) + nanoseconds(89));
  // Each field is padded with zeros to a fixed width: 5 hours become 05, and 89 nanoseconds become
  // the nine digits 000000089.
  EXPECT_EQ(sc::cacheBackupPath("/x/server-cache-priv", t),
            "/x/server-cache-priv.ovk-backup-20260304T050607.000000089");
}

TEST_F(InstallTest, FiveMStartedDuringExtractionLeavesTargetAndNoStage) {
  writeOldTree();
  const auto before = snapshotTree(app);
  int checks = 0;
  auto s = install({fileEntry("maps/city.bin", "new city")}, [&]() -> Status {
    // Counts the calls and refuses at once. The installation must pass this error on unchanged and
    // not ask a second time.
    ++checks;
    return ovk::Error("Tutup FiveM dulu, lalu coba lagi.");
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Tutup FiveM dulu, lalu coba lagi.");
  EXPECT_EQ(checks, 1);
  // The package was valid, so only the closed-check stood between it and the target.
  EXPECT_EQ(snapshotTree(app), before);
  EXPECT_TRUE(dataExtras().empty());
}

TEST_F(InstallTest, CancelledInstallationLeavesTargetAndNoStage) {
  // The launcher ends while the installation runs: before the old tree is
  // copied, or once the stage is complete and only the swap is left.
  writeOldTree();
  const auto before = snapshotTree(app);
  struct Case {
    const char* what;
    bool early;
  };
  for (const Case& c : {Case{"cancelled from the start", true}, Case{"cancelled before the swap", false}}) {
    SCOPED_TRACE(c.what);
    // Each round needs its own token, since the one cancelled in the first round would stop the
    // second before it began.
    ovk::CancelToken token;
    if (c.early) token.cancel();
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 300; ++i) entries.push_back(fileEntry("maps/f" + std::to_string(i), "new"));
    ovk::test::writeZip(pkg, entries);
    auto s = sc::cacheInstall(
        app, pkg, ovk::test::manifestFor(pkg),
        [&] {
          // The check cancels the token and still reports FiveM as closed, so in the second case
          // the token alone must stop the swap.
          token.cancel();
          return Status();
        },
        ovk::systemWallClock(), token);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().canceled()) << s.error().message;
    EXPECT_EQ(snapshotTree(app), before);
    EXPECT_TRUE(dataExtras().empty());
  }
}

TEST_F(InstallTest, FailedSwapPutsTheOldTreeBack) {
  writeOldTree();
  const auto oldTree = snapshotTree(target);
  // The backup name is taken by a non-empty folder, so moving the old tree
  // there fails after the new tree is already in place.
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  // The name is worked out from the same moment that the clock passed to install returns, so the
  // installation arrives at exactly this path.
  const std::string blocker = sc::cacheBackupPath(target, when);
  ASSERT_TRUE(pf::makeDirs(blocker + "/occupied", 0700));
  auto s = install(
      {fileEntry("maps/city.bin", "new city")}, [] { return Status(); }, [&] { return when; });
  ASSERT_FALSE(s.ok());
  // The message has to name the path that was in the way.
  EXPECT_NE(s.error().message.find(blocker), std::string::npos) << s.error().message;
  // The new tree had already taken the target's place, so this holds only if the swap was undone.
  EXPECT_EQ(snapshotTree(target), oldTree);
  auto extras = dataExtras();
  ASSERT_EQ(extras.size(), 1u) << "only the blocker; the stage is gone";
  // The folder in the way keeps its one entry: the failed move neither replaced it nor put
  // anything inside.
  EXPECT_EQ(snapshotTree(blocker), (std::map<std::string, std::string>{{"occupied", "<dir>"}}));
}

TEST_F(InstallTest, LinkInsideTheExistingTargetIsRefused) {
  writeOldTree();
  ASSERT_TRUE(pf::makeDirs(t / "etc"));
  // The link sits below the target, in a folder of the old tree, and leads outside the app folder.
  // The package itself is harmless, so the refusal comes from the existing tree.
  const std::string link = pf::joinPath(target, "maps/etc");
  const auto kind = ovk::test::makeFolderLink(link, t / "etc");
  ASSERT_NE(kind, ovk::test::LinkKind::None);
  const auto before = snapshotTree(app);
  auto s = install({fileEntry("a.txt", "A")});
  const auto after = snapshotTree(app);
  // The link is removed before the first ASSERT that can end the test, so it is gone whatever the
  // result. The second snapshot is taken before that, while the link still stands.
  EXPECT_TRUE(ovk::test::removeFolderLink(link, kind));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message,
            ovk::test::linkMessage(kind, ovk::pathguard::kMsgCacheSymlink, ovk::pathguard::kMsgCacheReparse) + link);
  EXPECT_EQ(after, before);
}

TEST_F(InstallTest, PackageMustMatchItsManifest) {
  ovk::test::writeZip(pkg, {fileEntry("a.txt", "A")});
  auto m = ovk::test::manifestFor(pkg);
  // Changes the first hex digit to a different one whatever it was: 'a' becomes 'b', anything else
  // becomes 'a'. The size still matches, so the hash check has to catch it.
  m.SHA256[0] = m.SHA256[0] == 'a' ? 'b' : 'a';
  auto s = sc::cacheInstall(app, pkg, m, [] { return Status(); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, sc::kMsgHashMismatch);
  // The package is verified before anything is created in the app folder, so not even the data
  // folder exists.
  EXPECT_FALSE(ovk::test::exists(app + "/data"));
}

TEST(CacheFoldCase, LowersAsciiAndUnicodeAndKeepsBrokenBytes) {
  EXPECT_EQ(sc::cacheFoldCase("/A/Data/X.BIN"), "/a/data/x.bin");
  // For Ä only the second byte changes (84 to A4), but for Σ both do (CE A3 to CF 83), so folding
  // has to work on whole characters.
  EXPECT_EQ(sc::cacheFoldCase("\xC3\x84\xCE\xA3"), "\xC3\xA4\xCF\x83");  // Ä Σ -> ä σ
  // FF cannot occur in UTF-8. It is kept as it is, and the B after it is still lowered. The
  // literal is split because "\xFFB" would be read as one longer hex escape.
  EXPECT_EQ(sc::cacheFoldCase("A\xFF"
                              "B"),
            "a\xFF"
            "b");
}

TEST(CacheCopyFile, CopiesBytesWithPrivateModeAndRefusesLinks) {
  ovk::test::TempDir t;
  ovk::test::writeFile(t / "src", std::string(300000, 'q'));
  // Neither deep nor deep/er exists yet, so the copy has to create the parent folders of its
  // destination.
  ASSERT_TRUE(sc::cacheCopyFile(t / "src", t / "deep/er/dst").ok());
  EXPECT_EQ(ovk::test::readFile(t / "deep/er/dst"), std::string(300000, 'q'));
  const auto kind = ovk::test::makeLinkInPlaceOfFile(t / "link", t / "src");
  ASSERT_NE(kind, ovk::test::LinkKind::None);
  // The link points to src, which was copied without trouble above, so the refusal is about the
  // link and not the file behind it.
  auto s = sc::cacheCopyFile(t / "link", t / "dst2");
  // Removed before the ASSERT below, so a failed check does not leave the link in the temporary
  // folder.
  EXPECT_TRUE(ovk::test::removeLinkInPlaceOfFile(t / "link", kind));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      s.error().message,
      ovk::test::linkMessage(kind, ovk::pathguard::kMsgCacheSymlink, ovk::pathguard::kMsgCacheReparse) + (t / "link"));
}

}  // namespace
