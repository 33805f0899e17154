// The dump listing over a real "crashes" folder.
#include <gtest/gtest.h>

#include <ctime>

#include "crash/crash.h"
#include "file_times.h"
#include "links.h"
#include "minidump_builder.h"
#include "not_a_file.h"
#include "pathguard/cache_paths.h"
#include "platform/fs.h"
#include "temp_dir.h"

namespace ovk::crash {
namespace {

using test::DumpShape;
using test::makeDump;
using test::ModuleSpec;

// Puts files with chosen bytes and times into a temporary "crashes" folder, then checks what
// crashList returns for it: which entries count as dumps, their order, and the signature text
// shown for each. A damaged dump keeps its row with a fallback text, whereas a link named like a
// dump fails the whole listing. The plain TEST cases leave the folder out, because the fixture's
// SetUp creates it.
class CrashListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::makeDirs(crashes)); }
  std::string put(const std::string& name, const std::string& bytes, std::time_t mtime) {
    const std::string path = platform::joinPath(crashes, name);
    test::writeFile(path, bytes);
    // Must follow the write, which would otherwise set the modification time to now.
    test::setModified(path, mtime);
    return path;
  }
  test::TempDir app;
  // Declared after app because its initializer uses app, and members are initialized in
  // declaration order.
  std::string crashes = app / "crashes";
};

TEST_F(CrashListTest, ListsDumpsNewestFirstWithSignatures) {
  // Address 0x1010 lies in the module at 0x1000 of size 0x100, so the signature is b.dll plus
  // 0x10.
  const std::string av =
      makeDump({0xC0000005, 0x1010, std::vector<ModuleSpec>{{0x1000, 0x100, u"C:\\a\\b.dll", {}}}, 0});
  put("older.dmp", av, 1700000000);
  put("newest_1-A.dmp", makeDump({0xE06D7363, 0xBEEF, {}, 0}), 1700000300);
  put("middle.dmp", makeDump({}), 1700000100);
  // Sixteen bytes are enough for the header read but lack the "MDMP" mark, so this is "not a
  // minidump". The next file has the mark but only 4 bytes, so it is unreadable instead.
  put("notdump.dmp", std::string(16, 'z'), 1700000050);
  put("short.dmp", "MDMP", 1700000200);

  // Not listed: other extension, a space, upper-case extension, a folder
  // named like a dump, a pipe named like a dump.
  put("notes.txt", av, 1700000400);
  // The refused files are newer than every real dump, so one let through would appear at the top
  // of the list.
  put("with space.dmp", av, 1700000400);
  put("UPPER.DMP", av, 1700000400);
  put("a.dmp.bak", av, 1700000400);
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(crashes, "folder.dmp")));
  (void)test::notAFileIn(crashes, "pipe.dmp");

  auto items = crashList(app.path());
  ASSERT_TRUE(items) << items.error().message;
  std::vector<std::string> got;
  // Item times are in milliseconds: 1700000300 seconds on disk becomes 1700000300000.
  for (const auto& it : *items) got.push_back(it.Name + " | " + it.Signature + " | " + std::to_string(it.Time));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "newest_1-A.dmp | C++ Exception at 0xBEEF | 1700000300000",
                     "short.dmp | Tidak bisa membaca file crash | 1700000200000",
                     "middle.dmp | Crash tanpa info exception | 1700000100000",
                     "notdump.dmp | Bukan file minidump | 1700000050000",
                     "older.dmp | Access Violation in b.dll+0x10 | 1700000000000",
                 }));
  EXPECT_EQ((*items)[4].Size, static_cast<std::int64_t>(av.size()));
  EXPECT_EQ(crashItemJSON((*items)[1]), (nlohmann::json{{"name", "short.dmp"},
                                                        {"signature", "Tidak bisa membaca file crash"},
                                                        {"time", 1700000200000},
                                                        {"size", 4}}));
}

TEST_F(CrashListTest, EveryReaderLimitShowsAsUnreadable) {
  std::string streams = makeDump({});
  // Offset 8 holds the stream count, and 4097 is one over the limit of 4096.
  test::put32(streams, 8, 4097);
  std::string modules = makeDump({0xC0000005, 1, std::vector<ModuleSpec>{}, 0});
  // An empty module list is just its count, and it is the last stream, so the file's last four
  // bytes are that count. 100001 is one over the limit.
  test::put32(modules, modules.size() - 4, 100001);
  std::string beyond = makeDump({0xC0000005, 1, {}, 0});
  // Offset 12 holds the position of the stream directory, which now lies far past the end of the
  // file.
  test::put32(beyond, 12, 0x7FFFFFF0);
  const auto mod = [](std::uint32_t len) {
    return makeDump({0xC0000005, 0x1010, std::vector<ModuleSpec>{{0x1000, 0x100, u"a.dll", len}}, 0});
  };
  // The first file is 15 bytes, one short of the header. A name length of 9 is odd and so cannot
  // be UTF-16, and 65538 is even but over the 65536 limit.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"tiny.dmp", "MDMP0123456789A"}, {"streams.dmp", streams}, {"modules.dmp", modules}, {"odd.dmp", mod(9)},
      {"huge.dmp", mod(65538)},        {"beyond.dmp", beyond},
  };
  std::time_t t = 1700000000;
  for (const auto& [name, bytes] : files) put(name, bytes, t++);
  auto items = crashList(app.path());
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->size(), files.size());
  // The reader has several error texts for these faults, but the listing shows the same one for
  // all, and no file is dropped.
  for (const auto& it : *items) EXPECT_EQ(it.Signature, "Tidak bisa membaca file crash") << it.Name;
}

TEST_F(CrashListTest, EqualTimesAreAllListedAndNewerStillLeads) {
  for (int i = 0; i < 5; ++i) put("same" + std::to_string(i) + ".dmp", makeDump({}), 1700000000);
  put("later.dmp", makeDump({}), 1700000000 + 1);
  put("earlier.dmp", makeDump({}), 1700000000 - 1);
  auto items = crashList(app.path());
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 7u);
  // Only the ends are checked, since the order among the five equal times is left open.
  EXPECT_EQ(items->front().Name, "later.dmp");
  EXPECT_EQ(items->back().Name, "earlier.dmp");
}

TEST(CrashList, MissingFolderIsAnEmptyList) {
  test::TempDir app;
  auto items = crashList(app.path());
  ASSERT_TRUE(items) << items.error().message;
  EXPECT_TRUE(items->empty());
}

TEST_F(CrashListTest, LinkNamedLikeADumpFailsTheListing) {
  put("real.dmp", makeDump({}), 1700000000);
  const std::string link = platform::joinPath(crashes, "link.dmp");
  const test::LinkKind kind = test::makeLinkInPlaceOfFile(link, platform::joinPath(crashes, "real.dmp"));
  ASSERT_NE(kind, test::LinkKind::None);
  auto items = crashList(app.path());
  // Removed before the assertions below, which may return early and would leave the link in the
  // folder.
  EXPECT_TRUE(test::removeLinkInPlaceOfFile(link, kind));
  ASSERT_FALSE(items);
  // The expected text depends on which kind of link could be made here, and ends with the link's
  // path.
  EXPECT_EQ(items.error().message,
            test::linkMessage(kind, pathguard::kMsgCacheSymlink, pathguard::kMsgCacheReparse) + link);
}

TEST(CrashFile, NamesFollowTheDumpPattern) {
  test::TempDir app;
  // A name needs a stem of ASCII letters, digits, "_" or "-" and a lower-case ".dmp" at the very
  // end, so even a trailing newline is refused.
  const std::vector<std::pair<std::string, bool>> names = {
      {"abc.dmp", true},       {"A_b-9.dmp", true}, {"", false},        {".dmp", false},      {"a.DMP", false},
      {"a b.dmp", false},      {"../a.dmp", false}, {"a/b.dmp", false}, {"a.dmp.zip", false}, {"a\\b.dmp", false},
      {"\xC3\xA9.dmp", false}, {"a.dmp\n", false},
  };
  for (const auto& [name, ok] : names) {
    // No such file or folder exists here: crashFile checks the name and joins the path without
    // requiring the dump to be present.
    auto p = crashFile(app.path(), name);
    EXPECT_EQ(p.ok(), ok) << name;
    if (ok) {
      EXPECT_EQ(*p, platform::joinPath(app.path(), "crashes", name));
    } else {
      EXPECT_EQ(p.error().message, "Nama file crash tidak valid.") << name;
    }
  }
}

}  // namespace
}  // namespace ovk::crash
