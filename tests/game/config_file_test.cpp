/*
 * Runs the config file code against real files in temporary folders: loading text into lines plus
 * one line ending, rewriting a file with a backup, and locating the CitizenFX and FiveM folders.
 * Loading and writing meet in the round trip, where the joined text of a load is written back over
 * its source. Writes are judged from outside, by the target's bytes and by the names left beside
 * it, with one prefix for backups and another for temporaries. The folder lookups read environment
 * variables, so those tests set their overrides before the first call.
 */
#include "game/config_file.h"

#include <gtest/gtest.h>

#include "game/service.h"
#include "game_test_util.h"
#include "held_open.h"
#include "links.h"
#include "pathguard/safe_path.h"
#include "settings/store.h"

namespace ovk::game {
namespace {

using gametest::exists;
using gametest::namesStartingWith;
using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;

TEST(GameLoadText, LineEndingsAndRoundTrip) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::string ending;
    std::string writtenBack;
  };
  // A single CR LF makes the whole file CR LF: "a\r\nb\nc" loads as a, b, c and is joined as
  // "a\r\nb\r\nc". A final line break shows up as a last empty line, and that empty line is what
  // brings the break back on joining. An empty file therefore still has one line.
  const std::vector<Case> cases = {
      {"lf", "a\nb\n", {"a", "b", ""}, "\n", "a\nb\n"},
      {"crlf", "a\r\nb\r\nc", {"a", "b", "c"}, "\r\n", "a\r\nb\r\nc"},
      {"mixed becomes crlf", "a\r\nb\nc", {"a", "b", "c"}, "\r\n", "a\r\nb\r\nc"},
      {"lone cr stays in its line", "a\rb\nc", {"a\rb", "c"}, "\n", "a\rb\nc"},
      {"cr lf after a lone cr", "a\r\r\nb", {"a\r", "b"}, "\r\n", "a\r\r\nb"},
      {"empty file", "", {""}, "\n", ""},
      {"only line breaks", "\n\n", {"", "", ""}, "\n", "\n\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "fivem.cfg";
    writeFile(path, c.bytes);
    auto text = gameLoadText(path);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->lines, c.lines);
    EXPECT_EQ(text->ending, c.ending);
    // The write needs an existing target, which writeFile has just made. The join puts the ending
    // between lines and adds none after the last.
    ASSERT_TRUE(gameWriteBackup(path, text->join()));
    EXPECT_EQ(readFile(path), c.writtenBack);
  }
}

TEST(GameLoadText, SizeLimitAndMissingFile) {
  TempDir dir;
  std::string path = dir / "big.cfg";
  // The limit is inclusive: exactly kMaxConfigBytes loads, one byte more is refused.
  writeFile(path, std::string(kMaxConfigBytes, 'x'));
  EXPECT_TRUE(gameLoadText(path));
  writeFile(path, std::string(kMaxConfigBytes + 1, 'x'));
  auto tooBig = gameLoadText(path);
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().message, "File pengaturan terlalu besar.");

  auto missing = gameLoadText(dir / "missing.cfg");
  ASSERT_FALSE(missing);
  // Callers can tell an absent file from an unreadable one by notFound, without comparing message
  // text.
  EXPECT_TRUE(missing.error().notFound());
}

TEST(GameWriteBackup, MissingTargetCreatesNothing) {
  TempDir dir;
  auto st = gameWriteBackup(dir / "fivem.cfg", "new");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().notFound());
  // An empty listing rules out the target, a backup and a leftover temporary in one check.
  auto list = platform::listDir(dir.path());
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

TEST(GameWriteBackup, EveryRewriteLeavesOneMoreBackup) {
  TempDir dir;
  std::string path = dir / "fivem.cfg";
  writeFile(path, "one");
  ASSERT_TRUE(gameWriteBackup(path, "two"));
  ASSERT_TRUE(gameWriteBackup(path, "three"));
  EXPECT_EQ(readFile(path), "three");
  auto backups = namesStartingWith(dir.path(), "fivem.cfg.ovk-backup-");
  // The first rewrite saves "one" and the second saves "two", while "three" exists only in the
  // target. Two rewrites in quick succession must therefore get different backup names.
  ASSERT_EQ(backups.size(), 2u);
  // Compared as a set, so the test does not depend on which backup is listed first.
  std::set<std::string> contents{readFile(dir / backups[0]), readFile(dir / backups[1])};
  EXPECT_EQ(contents, (std::set<std::string>{"one", "two"}));
  for (const auto& b : backups) {
    std::string digits = b.substr(std::string("fivem.cfg.ovk-backup-").size());
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << b;
  }
  EXPECT_TRUE(namesStartingWith(dir.path(), ".ovk-settings-").empty());
}

TEST(GameWriteBackup, RefusesFoldersAndLinks) {
  TempDir dir;
  // Makes a folder that bears the config file's name, so the target exists but is not a regular
  // file.
  ASSERT_TRUE(platform::makeDirs(dir / "CitizenFX/fivem.cfg"));
  auto st = gameWriteBackup(dir / "CitizenFX/fivem.cfg", "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Pengaturan bukan file biasa.");

  // A folder on the way replaced by a link: refused for reading and writing.
  writeFile(dir / "real/fivem.cfg", "old");
  const test::LinkKind kind = test::makeFolderLink(dir / "linked", dir / "real");
  ASSERT_NE(kind, test::LinkKind::None);
  // The kind of link that could be made decides which of the two refusal messages is expected.
  const std::string refusal = test::linkMessage(kind, pathguard::kMsgSymlink, pathguard::kMsgReparse);
  auto load = gameLoadText(dir / "linked/fivem.cfg");
  auto write = gameWriteBackup(dir / "linked/fivem.cfg", "new");
  // The link goes before the assertions on the results, because a failed ASSERT returns from the
  // test and would leave it in place.
  EXPECT_TRUE(test::removeFolderLink(dir / "linked", kind));
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error().message, refusal);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message, refusal);
  // Old content and no backup in the real folder show that the refusal came before anything was
  // written through the link.
  EXPECT_EQ(readFile(dir / "real/fivem.cfg"), "old");
  EXPECT_TRUE(namesStartingWith(dir / "real", "fivem.cfg.ovk-backup-").empty());
}

// A target nothing can replace (immutable on Linux, held open by another
// program on Windows) makes the final rename fail for real, even for root.
TEST(GameWriteBackup, FailedRenameKeepsOldContentAndRemovesTemporary) {
  TempDir dir;
  std::string path = dir / "gta5_settings.xml";
  writeFile(path, "old");
  test::UnreplaceableFile locked(path);
  if (!locked.held()) GTEST_SKIP() << "this file system or user cannot mark files immutable";
  auto st = gameWriteBackup(path, "new");
  // Released before the assertions, so an early return cannot leave the file locked.
  locked.release();
  ASSERT_FALSE(st);
  EXPECT_EQ(readFile(path), "old");
  EXPECT_TRUE(namesStartingWith(dir.path(), ".ovk-settings-").empty());
  // The backup is made before the rename, so it remains after the failure and holds the same text
  // as the untouched target.
  auto backups = namesStartingWith(dir.path(), "gta5_settings.xml.ovk-backup-");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(readFile(dir / backups[0]), "old");
}

TEST(GameCFXPath, FollowsAppDataAndFailsWithoutIt) {
  {
    TempDir dir;
    // The surrounding braces destroy this override before the second one is made.
    gametest::EnvOverride env({{"APPDATA", dir / "roaming"}});
    auto p = gameCFXPath("fivem.cfg", gameInstallation(""));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, dir / "roaming/CitizenFX/fivem.cfg");
  }
  // All four are emptied together, so values from the machine that runs the test cannot supply a
  // folder.
  gametest::EnvOverride none({{"APPDATA", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", ""}, {"WINEPREFIX", ""}});
  auto p = gameCFXPath("fivem.cfg", gameInstallation(""));
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, "Folder APPDATA tidak ditemukan.");
}

TEST(FiveMPath, StoredFolderDefaultAndInvalidCandidates) {
  TempDir dir;
  gametest::EnvOverride env({{"LOCALAPPDATA", dir / "local"}});
  auto store = settings::NewStore(dir / "settings.json");
  ASSERT_TRUE(store);
  // The first dependency is null because looking up the path has to work without it.
  GameService svc(nullptr, *store, std::make_shared<gametest::FakeRunner>());
  const std::string def = dir / "local/FiveM/FiveM.app";
  const std::string chosen = dir / "games/FiveM.app";

  EXPECT_EQ(svc.FiveMPath(), "");
  // An empty CitizenFX.ini is enough: the folder is recognised by the file being there, not by its
  // content.
  writeFile(def + "/CitizenFX.ini", "");
  EXPECT_EQ(svc.FiveMPath(), def);

  // A valid stored folder wins and comes back exactly as stored.
  writeFile(chosen + "/CitizenFX.ini", "");
  ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, chosen + "/"));
  EXPECT_EQ(svc.FiveMPath(), chosen + "/");

  struct Bad {
    const char* name;
    std::string stored;
  };
  ASSERT_TRUE(platform::makeDirs(dir / "iniIsFolder/CitizenFX.ini"));
  // The link leads to the games folder, whose FiveM.app has just been accepted, so the link itself
  // is the only reason to refuse this path.
  const test::LinkKind viaLink = test::makeFolderLink(dir / "viaLink", dir / "games");
  ASSERT_NE(viaLink, test::LinkKind::None);
  // The linked ini also points at a real file, again leaving the link as the only fault.
  writeFile(dir / "elsewhere/CitizenFX.ini", "");
  ASSERT_TRUE(platform::makeDirs(dir / "iniLink"));
  const test::LinkKind iniLink =
      test::makeLinkInPlaceOfFile(dir / "iniLink/CitizenFX.ini", dir / "elsewhere/CitizenFX.ini");
  ASSERT_NE(iniLink, test::LinkKind::None);
  const std::vector<Bad> bad = {
      {"missing ini", dir / "empty"},
      {"ini is a folder", dir / "iniIsFolder"},
      {"folder reached through a link", dir / "viaLink/FiveM.app"},
      {"ini is a link", dir / "iniLink"},
      {"relative", "games/FiveM.app"},
      {"network", "//server/share/FiveM.app"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(gameIsFiveMApp(b.stored));
    ASSERT_TRUE((*store)->Set(ovk::settings::kFivemPath, b.stored));
    // The default folder is still valid, so each bad stored value must fall back to it instead of
    // giving an empty path.
    EXPECT_EQ(svc.FiveMPath(), def);
  }
  EXPECT_TRUE(test::removeFolderLink(dir / "viaLink", viaLink));
  EXPECT_TRUE(test::removeLinkInPlaceOfFile(dir / "iniLink/CitizenFX.ini", iniLink));
  // A stored number instead of a string counts as an invalid candidate, not as an error.
  ASSERT_TRUE((*store)->SetJSON("fivemPath", 42));
  EXPECT_EQ(svc.FiveMPath(), def);
  ASSERT_TRUE(platform::removeAll(def));
  // The folder in games is still on disk but no longer stored, and it is not searched for.
  EXPECT_EQ(svc.FiveMPath(), "");
}

}  // namespace
}  // namespace ovk::game
