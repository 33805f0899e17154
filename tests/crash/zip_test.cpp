// Packing a dump: the archive itself (read back with libzip, and unzip on
// Linux), the one-step replacement, and what is refused.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <ctime>

#include "crash/crash.h"
#include "crash_zip_fixture.h"
#include "links.h"
#include "not_a_file.h"
#include "pathguard/cache_paths.h"
#include "platform/fs.h"
#include "temp_dir.h"
#include "zip_check.h"

namespace ovk::crash {
namespace {

using test::CrashZipTest;
using test::namesIn;

// The defaults are what a test sees when reading back fails: count 0 and an empty name match no
// expectation below, so an archive that does not open shows up as ordinary failed comparisons.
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
  // Also taken when libzip's consistency check finds the archive's structure wrong, not just when
  // the file is missing.
  if (z == nullptr) return e;
  e.count = zip_get_num_entries(z, 0);
  zip_stat_t st;
  if (zip_stat_index(z, 0, 0, &st) == 0) {
    e.name = st.name;
    e.method = st.comp_method;
    e.mtime = st.mtime;
    // Room for the full uncompressed size first, then cut to what was read: a short read leaves a
    // shorter string, which then differs from the dump.
    e.data.resize(st.size);
    if (zip_file_t* f = zip_fopen_index(z, 0, 0)) {
      e.data.resize(static_cast<std::size_t>(zip_fread(f, e.data.data(), e.data.size())));
      zip_fclose(f);
    }
    // These come from the archive's directory entry, not from the packed data, so they are read
    // even if opening the entry failed.
    zip_file_get_external_attributes(z, 0, 0, &e.opsys, &e.attributes);
  }
  zip_discard(z);
  return e;
}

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
  // For a Unix entry the upper 16 bits hold the file mode. Octal 0100000 is the regular-file type;
  // the permission bits are OR-ed in below it.
  EXPECT_EQ(e.attributes >> 16, 0100000u | kDumpMode);
  EXPECT_TRUE(test::archiveIsSound(dest));
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.zip"});
}

TEST_F(CrashZipTest, ReplacesAnExistingDestinationInOneStep) {
  const std::string dest = platform::joinPath(out, "report.zip");
  // Kept outside the output folder, so the listing at the end still expects a single name.
  const std::string old = platform::joinPath(app.path(), "old-view");
  test::writeFile(dest, "previous archive");
  // A second name for the old file: an in-place rewrite would show through it.
  ASSERT_TRUE(ovk::test::makeHardLink(old, dest));
  ASSERT_TRUE(crashZIP(dump, dest));
  EXPECT_EQ(test::readFile(old), "previous archive");
  EXPECT_TRUE(readBack(dest).data == bytes);
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.zip"});
}

TEST_F(CrashZipTest, RefusesBadSourcesAndDestinations) {
  const std::string fifo = ovk::test::notAFileIn(platform::joinPath(app.path(), "crashes"), "pipe.dmp");
  // Leads back to the dump once the dots and the doubled slash are resolved and case is ignored.
  // The refusal is expected on Linux too, where the upper-case name would be a different file.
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
  // Checked after all the cases: a refusal has to come before anything is created in the output
  // folder, and the source must keep its bytes even when it was named as its own destination.
  EXPECT_TRUE(namesIn(out).empty());
  EXPECT_EQ(test::readFile(dump), bytes);
}

TEST_F(CrashZipTest, LinkOnTheDestinationPathIsRefused) {
  const std::string linkDir = app / "linked";
  const auto kind = ovk::test::makeFolderLink(linkDir, out);
  ASSERT_NE(kind, ovk::test::LinkKind::None);
  auto st = crashZIP(dump, platform::joinPath(linkDir, "x.zip"));
  // The link goes before the assertion on the result, because a failed ASSERT leaves the test at
  // once and would leave the link behind.
  EXPECT_TRUE(ovk::test::removeFolderLink(linkDir, kind));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            ovk::test::linkMessage(kind, pathguard::kMsgCacheSymlink, pathguard::kMsgCacheReparse) + linkDir);
  // The link leads to this folder, so an archive or temporary file written through it would be
  // seen here.
  EXPECT_TRUE(namesIn(out).empty());
}

TEST_F(CrashZipTest, FailedRenameLeavesNoTemporaryFile) {
  // A non-empty folder where the archive should go cannot be replaced.
  const std::string dest = platform::joinPath(out, "taken.zip");
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(dest, "inside")));
  auto st = crashZIP(dump, dest);
  ASSERT_FALSE(st);
  // The text around the path may differ by platform, so only the destination's path is looked for.
  EXPECT_NE(st.error().message.find(dest), std::string::npos) << st.error().message;
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"taken.zip"});
}

TEST_F(CrashZipTest, MissingDestinationFolderWritesNothing) {
  auto st = crashZIP(dump, platform::joinPath(out, "nope", "x.zip"));
  ASSERT_FALSE(st);
  // Empty also means that the missing folder "nope" was not created on the way.
  EXPECT_TRUE(namesIn(out).empty());
}

}  // namespace
}  // namespace ovk::crash
