/*
 * Runs the settings store against real files in temporary folders and compares three things after
 * each step of interest: the exact bytes of settings.json, the ".previous" backup beside it, and
 * the value the store still holds in memory. NewStore reads and checks the file, Set rewrites it,
 * and Get and Value answer from the open store. The rule behind the failure tests is that a
 * refused Set changes neither the file nor memory, so the same store can go on being used.
 * Messages are compared as text, so rewording one in the store means changing it here.
 */
#include "settings/store.h"

#include <gtest/gtest.h>

#include "fault_files.h"
#include "held_open.h"
#include "links.h"
#include "temp_dir.h"

namespace s = ovk::settings;
using ovk::test::exists;
using ovk::test::LinkKind;
using ovk::test::readFile;
using ovk::test::TempDir;
using ovk::test::writeFile;

namespace {
// Only builds the path. Tests that begin with Set leave the making of the ovk-launcher folder to
// the store.
std::string settingsFile(const TempDir& t) { return t / "ovk-launcher/settings.json"; }
// The refusal text depends on which kind of link the machine let the test make, so the expected
// message is picked from that kind.
std::string linkRefusal(LinkKind kind) {
  return ovk::test::linkMessage(kind, ovk::pathguard::kMsgSymlink, ovk::pathguard::kMsgReparse);
}
// Keys of these tests alone; the store takes any name.
constexpr s::Key<std::string> kPad{"pad"};
constexpr s::Key<int> kA{"a"};
}  // namespace

TEST(Store, FirstAndSecondSetWriteExactBytesAndBackup) {
  TempDir t;
  auto store = s::NewStore(settingsFile(t));
  ASSERT_TRUE(store.ok());
  bool music = true;
  // A settings file that does not exist yet is no error: the store opens empty and Get reports the
  // key as absent.
  EXPECT_FALSE((*store)->Get(s::kMusicEnabled, music));

  ASSERT_TRUE((*store)->Set(s::kMusicEnabled, false).ok());
  EXPECT_EQ(readFile(settingsFile(t)), "{\n  \"musicEnabled\": false\n}");
  EXPECT_FALSE(exists(settingsFile(t) + ".previous"));  // the first write makes no backup

  ASSERT_TRUE((*store)->Set(s::kNickname, "A<b>&c").ok());
  // The backup is one write behind: it holds what the file held just before this Set.
  EXPECT_EQ(readFile(settingsFile(t) + ".previous"), "{\n  \"musicEnabled\": false\n}");
  EXPECT_EQ(readFile(settingsFile(t)),
            "{\n  \"musicEnabled\": false,\n  \"nickname\": \"A\\u003cb\\u003e\\u0026c\"\n}");

  ASSERT_TRUE((*store)->SetJSON("globalBinds", nlohmann::json::parse(R"([{"input":"KEYBOARD","key":"F5"}])")).ok());
  EXPECT_EQ(readFile(settingsFile(t)),
            "{\n  \"globalBinds\": [\n    {\n      \"input\": \"KEYBOARD\",\n      \"key\": \"F5\"\n    }\n  ],\n"
            "  \"musicEnabled\": false,\n  \"nickname\": \"A\\u003cb\\u003e\\u0026c\"\n}");
  std::string nick;
  EXPECT_TRUE((*store)->Get(s::kNickname, nick));
  EXPECT_EQ(nick, "A<b>&c");

  // No temporary file is left behind.
  auto list = ovk::platform::listDir(t / "ovk-launcher");
  ASSERT_TRUE(list.ok());
  // The two entries are settings.json and settings.json.previous.
  EXPECT_EQ(list->size(), 2u);
}

// An existing but empty file counts as damaged, unlike a missing one. "null" has a message of its
// own, while "[]" and a bare string, though valid JSON too, get the general one.
TEST(Store, DamagedFilesAreReportedAndLeftUntouched) {
  struct Case {
    const char* content;
    const char* message;  // exact, or a prefix when it ends with ": "
  } cases[] = {
      {"", "Pengaturan rusak; file dipertahankan: "},
      {"[]", "Pengaturan rusak; file dipertahankan: "},
      {"\"text\"", "Pengaturan rusak; file dipertahankan: "},
      {"{\"a\":", "Pengaturan rusak; file dipertahankan: "},
      {"{} {}", "Pengaturan rusak; file dipertahankan: "},
      {"null", "Pengaturan harus objek JSON; file dipertahankan."},
  };
  for (const auto& c : cases) {
    TempDir t;
    ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
    writeFile(settingsFile(t), c.content);
    auto store = s::NewStore(settingsFile(t));
    ASSERT_FALSE(store.ok()) << c.content;
    std::string want = c.message;
    // The ending of the expected text chooses the comparison: with ": " the parser's own words
    // must follow, otherwise the whole message has to match.
    if (want.ends_with(": ")) {
      EXPECT_TRUE(store.error().message.starts_with(want)) << store.error().message;
      EXPECT_GT(store.error().message.size(), want.size()) << "the decoder's message follows";
    } else {
      EXPECT_EQ(store.error().message, want);
    }
    // A refused open must not repair or replace the file, since the user may still rescue its
    // content.
    EXPECT_EQ(readFile(settingsFile(t)), c.content);
  }
}

// Editors on Windows start the file with a UTF-8 byte-order mark: it is
// ignored on read, and the next change writes the file without it. Text that
// is still no JSON object after the mark is the usual damaged file.
TEST(Store, ByteOrderMarkIsIgnoredAndTheNextSetDropsIt) {
  const std::string bom = "\xEF\xBB\xBF";
  // Only a single mark at the very first byte is skipped. A second mark, or a space before the
  // mark, leaves bytes that are not JSON, and a mark alone amounts to an empty file.
  struct Case {
    std::string content;
    const char* message;  // nullptr: opens; else a prefix of the error
  } cases[] = {
      {bom + "{\"musicEnabled\": false, \"x\": [1, 2]}", nullptr},
      {bom + "\n  {\n  \"musicEnabled\" : false,\"x\":[1,2]\n}\n", nullptr},
      {bom, "Pengaturan rusak; file dipertahankan: "},
      {bom + bom + "{\"musicEnabled\": false}", "Pengaturan rusak; file dipertahankan: "},
      {bom + "[]", "Pengaturan rusak; file dipertahankan: "},
      {bom + "null", "Pengaturan harus objek JSON; file dipertahankan."},
      {" " + bom + "{}", "Pengaturan rusak; file dipertahankan: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir t;
    ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
    writeFile(settingsFile(t), c.content);
    auto store = s::NewStore(settingsFile(t));
    if (c.message) {
      ASSERT_FALSE(store.ok());
      EXPECT_TRUE(store.error().message.starts_with(c.message)) << store.error().message;
      EXPECT_EQ(readFile(settingsFile(t)), c.content);
      continue;
    }
    ASSERT_TRUE(store.ok()) << store.error().message;
    bool music = true;
    EXPECT_TRUE((*store)->Get(s::kMusicEnabled, music));
    EXPECT_FALSE(music);
    ASSERT_TRUE((*store)->Set(s::kNickname, "N").ok());
    EXPECT_EQ(readFile(settingsFile(t)),
              "{\n  \"musicEnabled\": false,\n  \"nickname\": \"N\",\n  \"x\": [\n    1,\n    2\n  ]\n}");
    // The backup keeps the old bytes as they were, mark and original spacing included, rather than
    // a reformatted copy.
    EXPECT_EQ(readFile(settingsFile(t) + ".previous"), c.content);
  }
}

// What a real machine may leave where the settings file should be: each is
// reported with its message, nothing waits on a pipe, nothing is touched.
TEST(Store, PipeFolderLinkAndEmptyFileInPlaceOfTheSettings) {
  for (const auto& c : ovk::test::badSettingsFiles()) {
    SCOPED_TRACE(c.name);
    TempDir t;
    ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
    c.make(settingsFile(t));
    // Opening a pipe for reading can block until a writer appears, so the open runs under a time
    // limit instead of hanging the whole test run.
    auto store = ovk::test::answeredWithin(10, settingsFile(t), [&] { return s::NewStore(settingsFile(t)); });
    // Undone before the assertions, because a failing ASSERT leaves the test at once and would
    // skip it. Not every case has something to undo.
    if (c.undo) c.undo(settingsFile(t));
    ASSERT_FALSE(store.ok());
    EXPECT_TRUE(store.error().message.starts_with(c.message)) << store.error().message;
  }
}

TEST(Store, SizeLimitIsExactlyFourMiB) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
  std::string body = "{\"pad\":\"";
  // The opening part is 8 bytes and the closing quote and brace take 2, so the pad is the limit
  // minus 10 and the body comes out at exactly the limit.
  body += std::string(s::kMaxSettingsBytes - body.size() - 2, 'x');
  body += "\"}";
  ASSERT_EQ(body.size(), s::kMaxSettingsBytes);
  writeFile(settingsFile(t), body);
  EXPECT_TRUE(s::NewStore(settingsFile(t)).ok());

  // A trailing space is still valid JSON, so only the one extra byte can be the reason for the
  // refusal.
  writeFile(settingsFile(t), body + " ");
  auto big = s::NewStore(settingsFile(t));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().message, "File pengaturan bukan file biasa atau melebihi 4 MiB.");

  // A folder where the file should be is not a regular file either.
  TempDir u;
  ASSERT_TRUE(ovk::platform::makeDirs(settingsFile(u)).ok());
  EXPECT_EQ(s::NewStore(settingsFile(u)).error().message, "File pengaturan bukan file biasa atau melebihi 4 MiB.");
}

TEST(Store, NewContentOverTheLimitChangesNothing) {
  TempDir t;
  auto store = *s::NewStore(settingsFile(t));
  ASSERT_TRUE(store->Set(s::kMusicEnabled, true).ok());
  std::string before = readFile(settingsFile(t));
  // The value alone already fills the limit; its quotes, the key and the braces push the encoded
  // file over it.
  auto r = store->Set(kPad, std::string(s::kMaxSettingsBytes, 'x'));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Pengaturan melebihi batas 4 MiB.");
  EXPECT_EQ(readFile(settingsFile(t)), before);
  std::string pad;
  // The rejected value must not linger in memory either, or the next Set would try to write it
  // again.
  EXPECT_FALSE(store->Get(kPad, pad));
  EXPECT_TRUE(store->Set(s::kMusicEnabled, false).ok());  // still usable
}

TEST(Store, ChangesByAnotherProcessAreDetected) {
  const std::string conflict = "Pengaturan diubah aplikasi lain. Tutup launcher lain dan buka ulang.";
  // Modify and Delete act on a file this store has written. In Create the store opened with no
  // file there, and one appears before its first write.
  enum Edit { Modify, Delete, Create };
  for (Edit e : {Modify, Delete, Create}) {
    TempDir t;
    auto store = *s::NewStore(settingsFile(t));
    if (e != Create) {
      ASSERT_TRUE(store->Set(s::kMusicEnabled, true).ok());
    }
    // musicEnabled has the same value as in the store, so the conflict must be noticed from the
    // file as a whole and not from the key being set.
    std::string other = "{\"musicEnabled\": true, \"edited\": 1}";
    if (e == Modify) writeFile(settingsFile(t), other);
    if (e == Delete) {
      ASSERT_TRUE(ovk::platform::removeFile(settingsFile(t)).ok());
    }
    if (e == Create) {
      ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
      writeFile(settingsFile(t), other);
    }
    // Set has to check the disk against what the store last knew before it replaces anything;
    // otherwise the other program's edit would be lost without notice.
    auto r = store->Set(s::kMusicEnabled, false);
    ASSERT_FALSE(r.ok()) << e;
    EXPECT_EQ(r.error().message, conflict);
    bool music = false;
    // In Create nothing was ever set through this store, so there is no earlier value to compare.
    if (e != Create) {
      EXPECT_TRUE(store->Get(s::kMusicEnabled, music));
      EXPECT_TRUE(music) << "memory unchanged";
    }
    if (e != Delete) {
      EXPECT_EQ(readFile(settingsFile(t)), other);
    }
    if (e == Delete) {
      // A deleted file is a conflict as well, and the refused Set does not bring it back.
      EXPECT_FALSE(exists(settingsFile(t)));
    }
  }
}

TEST(Store, SymbolicLinkOnThePathIsRefused) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "real").ok());
  // The link stands in for the parent folder, not for the file itself, so the check has to cover
  // the folders on the path.
  const LinkKind kind = ovk::test::makeFolderLink(t / "ovk-launcher", t / "real");
  ASSERT_NE(kind, LinkKind::None);
  auto store = s::NewStore(settingsFile(t));
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().message, linkRefusal(kind));
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "ovk-launcher", kind));

  // A folder swapped for a link after opening is caught at the next write.
  TempDir u;
  // conf does not exist at this point, so the store opens empty. The link put there afterwards
  // leads to a folder that is ready to take the file, which leaves the link check as the reason
  // for the refusal.
  auto opened = *s::NewStore(u / "conf/ovk-launcher/settings.json");
  ASSERT_TRUE(ovk::platform::makeDirs(u / "elsewhere/ovk-launcher").ok());
  ASSERT_EQ(ovk::test::makeFolderLink(u / "conf", u / "elsewhere"), kind);
  auto r = opened->Set(s::kMusicEnabled, false);
  // The link goes before the assertions so that a failing one cannot leave it behind.
  EXPECT_TRUE(ovk::test::removeFolderLink(u / "conf", kind));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, linkRefusal(kind));
  // Nothing may have been written through the link into its target.
  EXPECT_FALSE(exists(u / "elsewhere/ovk-launcher/settings.json"));
}

// Number spellings such as 1.50 and 1e3 would become other text if they passed through a double.
// Inside zeta, "b" also stays ahead of "a": only the top-level keys are sorted, and just the white
// space is laid out anew.
TEST(Store, UnknownKeysSurviveByteForByte) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
  writeFile(settingsFile(t), R"({"zeta": {"b": 1.50, "a": [1e3, "x"]}, "musicEnabled": "yes"})");
  auto store = *s::NewStore(settingsFile(t));
  bool music = true;
  EXPECT_FALSE(store->Get(s::kMusicEnabled, music)) << "a string is not a boolean";
  EXPECT_TRUE(music) << "the caller's default stays";
  ASSERT_TRUE(store->Set(s::kNickname, "n").ok());
  EXPECT_EQ(readFile(settingsFile(t)),
            "{\n  \"musicEnabled\": \"yes\",\n  \"nickname\": \"n\",\n  \"zeta\": {\n    \"b\": 1.50,\n"
            "    \"a\": [\n      1e3,\n      \"x\"\n    ]\n  }\n}");
}

// Null and a wrong type differ in the result: for null Get returns true and leaves the variable
// alone, for a wrong type it returns false.
TEST(Store, NullDecodesWithoutChangingTheDefault) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
  writeFile(settingsFile(t), R"({"musicEnabled": null, "remoteConfigAt": 1.5})");
  auto store = *s::NewStore(settingsFile(t));
  bool music = true;
  EXPECT_TRUE(store->Get(s::kMusicEnabled, music));
  EXPECT_TRUE(music);
  std::int64_t at = 0;
  EXPECT_FALSE(store->Get(s::kRemoteConfigAt, at)) << "a fraction is no integer";
}

TEST(Store, FailedBackupLeavesFileAndMemoryAndTheNextSetWorks) {
  TempDir t;
  auto store = *s::NewStore(settingsFile(t));
  ASSERT_TRUE(store->Set(s::kMusicEnabled, true).ok());
  std::string before = readFile(settingsFile(t));
  // A folder in the backup's place makes its replacing rename fail.
  ASSERT_TRUE(ovk::platform::makeDirs(settingsFile(t) + ".previous/blocker").ok());
  auto r = store->Set(s::kMusicEnabled, false);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("Gagal membuat cadangan pengaturan: ")) << r.error().message;
  EXPECT_EQ(readFile(settingsFile(t)), before);
  // Starts as the opposite of the stored value, so reading true proves that it came from memory
  // and that the failed Set did not get there.
  bool music = false;
  EXPECT_TRUE(store->Get(s::kMusicEnabled, music));
  EXPECT_TRUE(music);

  ASSERT_TRUE(ovk::platform::removeAll(settingsFile(t) + ".previous").ok());
  ASSERT_TRUE(store->Set(s::kMusicEnabled, false).ok());
  EXPECT_EQ(readFile(settingsFile(t)), "{\n  \"musicEnabled\": false\n}");
  // The backup holds the content from before the failed attempt, as that attempt never reached the
  // file.
  EXPECT_EQ(readFile(settingsFile(t) + ".previous"), before);
  auto list = ovk::platform::listDir(t / "ovk-launcher");
  EXPECT_EQ(list->size(), 2u) << "no temporary file left";
}

TEST(Store, FailedFinalWriteLeavesFileAndMemory) {
  TempDir t;
  auto store = *s::NewStore(settingsFile(t));
  ASSERT_TRUE(store->Set(kA, 1).ok());
  std::string before = readFile(settingsFile(t));
  // The folder is replaced by a link between two writes: both the backup and
  // the final rename are refused, nothing changes.
  ASSERT_TRUE(ovk::platform::renameReplace(t / "ovk-launcher", t / "moved").ok());
  const LinkKind kind = ovk::test::makeFolderLink(t / "ovk-launcher", t / "moved");
  ASSERT_NE(kind, LinkKind::None);
  EXPECT_FALSE(store->Set(kA, 2).ok());
  EXPECT_TRUE(ovk::test::removeFolderLink(t / "ovk-launcher", kind));
  // Read under the new name, because the folder was moved and the link that led to it is already
  // gone.
  EXPECT_EQ(readFile(t / "moved/settings.json"), before);
  int a = 0;
  EXPECT_TRUE(store->Get(kA, a));
  EXPECT_EQ(a, 1);
}

// Another program holding the file open: where that blocks the replace
// (Windows), the write fails and changes neither the file nor memory, and
// the next write after it lets go goes through; nothing temporary is left.
TEST(Store, FileHeldOpenByAnotherProgram) {
  TempDir t;
  auto store = *s::NewStore(settingsFile(t));
  ASSERT_TRUE(store->Set(kA, 1).ok());
  const std::string before = readFile(settingsFile(t));
  {
    // The inner block ends the hold before the next Set, which has to succeed on every platform.
    ovk::test::HeldOpen held(settingsFile(t));
    auto r = store->Set(kA, 2);
    int a = 0;
    EXPECT_TRUE(store->Get(kA, a));
    // Where an open file can still be replaced, the same Set must succeed and memory must follow
    // it.
    if (ovk::test::HeldOpen::kBlocksReplace) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(readFile(settingsFile(t)), before);
      EXPECT_EQ(a, 1);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(a, 2);
    }
  }
  ASSERT_TRUE(store->Set(kA, 3).ok());
  EXPECT_EQ(readFile(settingsFile(t)), "{\n  \"a\": 3\n}");
  auto list = ovk::platform::listDir(t / "ovk-launcher");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->size(), 2u) << "no temporary file left";
}

// A key that is missing, null or of the wrong type reads as its fallback; a
// stored value of the key's type reads as itself.
TEST(Store, ValueFallsBackWhenTheKeyIsMissingOrUnreadable) {
  struct Case {
    const char* file;
    bool music;
    std::int64_t at;
  };
  // The first three rows show the keys' fallbacks, true and 0. The last one stores values that
  // differ from both, and its number does not fit in 32 bits, so a narrower read would show.
  const Case cases[] = {
      {"{}", true, 0},
      {R"({"musicEnabled":null,"remoteConfigAt":null})", true, 0},
      {R"({"musicEnabled":"no","remoteConfigAt":"5"})", true, 0},
      {R"({"musicEnabled":false,"remoteConfigAt":1700000000000})", false, 1700000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir t;
    writeFile(settingsFile(t), c.file);
    auto store = s::NewStore(settingsFile(t));
    ASSERT_TRUE(store.ok()) << store.error().message;
    EXPECT_EQ((*store)->Value(s::kMusicEnabled), c.music);
    EXPECT_EQ((*store)->Value(s::kRemoteConfigAt), c.at);
  }
}
