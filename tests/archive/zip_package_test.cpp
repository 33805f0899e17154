// The package reader on real ZIP archives: what the header pass refuses,
// and what the unpacking writes or refuses. Where an entry lands is the
// caller's rule; here every name lands as it is below one folder.
#include "archive/zip_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include "platform/fs.h"
#include "platform/paths.h"
#include "temp_dir.h"
#include "tree_snapshot.h"
#include "zip_writer.h"

namespace ar = ovk::archive;
namespace pf = ovk::platform;
using ovk::Error;
using ovk::Result;
using ovk::Status;
using ovk::test::fileEntry;
using ovk::test::snapshotTree;
using ovk::test::unixEntry;
using ovk::test::ZipEntry;

namespace {

// Names starting with "bad-" are refused with the name itself as the text,
// so that a test sees which of several bad entries decided. A name's key
// ends before any '#': "x#1" and "x#2" would land on the same item.
Result<std::string> keyOfName(std::string_view name) {
  if (name.rfind("bad-", 0) == 0) return Error(std::string(name));
  return std::string(name.substr(0, name.find('#')));
}

class ZipPackageTest : public ::testing::Test {
 protected:
  // The header pass over the package written from entries.
  Result<std::vector<ar::PlannedEntry>> judge(const std::vector<ZipEntry>& entries) {
    ovk::test::writeZip(pkg, entries);
    return judgeWritten();
  }

  Result<std::vector<ar::PlannedEntry>> judgeWritten() {
    auto package = ar::ZipPackage::open(pkg);
    if (!package) return package.error();
    return package->validate(keyOfName);
  }

  // The header pass, then every entry written below out.
  Status unpackWritten() {
    auto package = ar::ZipPackage::open(pkg);
    if (!package) return package.error();
    auto plan = package->validate(keyOfName);
    if (!plan) return plan.error();
    const std::string base = out;
    auto below = [&base](std::string_view name) -> Result<std::string> { return pf::joinPath(base, name); };
    return package->extract(
        *plan, below, [](const std::string&) { return Status(); }, ovk::CancelToken());
  }

  Status unpack(const std::vector<ZipEntry>& entries) {
    ovk::test::writeZip(pkg, entries);
    return unpackWritten();
  }

  ovk::test::TempDir t;
  std::string pkg = t / "package.zip";
  std::string out = t / "out";
};

TEST_F(ZipPackageTest, EntriesThatAreNoFileOrFolderOrRepeatAKeyAreRefused) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"symbolic link", {fileEntry("a.txt", "a"), unixEntry("link", 0120777, "/etc/passwd")}, ar::kMsgForbiddenType},
      {"named pipe", {unixEntry("fifo", 0010644)}, ar::kMsgForbiddenType},
      {"character device", {unixEntry("tty", 0020644)}, ar::kMsgForbiddenType},
      {"block device", {unixEntry("disk", 0060644)}, ar::kMsgForbiddenType},
      {"socket", {unixEntry("sock", 0140644)}, ar::kMsgForbiddenType},
      {"the caller's name rule", {fileEntry("ok", "1"), fileEntry("bad-name", "2")}, "bad-name"},
      {"the same key twice",
       {fileEntry("x#1", "1"), fileEntry("y", "2"), fileEntry("x#2", "3")},
       ar::kMsgDuplicatePath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = judge(c.entries);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST_F(ZipPackageTest, UnknownUnixFileTypesAreOrdinaryEntries) {
  // Type bits that name none of the refused kinds (nor a folder or a file)
  // leave the entry to its name: a file, or a folder when it ends in "/".
  const std::uint32_t unknown[] = {0030000, 0050000, 0070000, 0110000, 0130000, 0150000, 0160000, 0170000};
  std::vector<ZipEntry> entries;
  for (std::uint32_t type : unknown) {
    entries.push_back(unixEntry("t" + std::to_string(type), type | 0644, "data " + std::to_string(type)));
  }
  entries.push_back(unixEntry("odd/", 0170000 | 0755, ""));
  auto s = unpack(entries);
  ASSERT_TRUE(s.ok()) << s.error().message;
  for (std::uint32_t type : unknown) {
    SCOPED_TRACE(type);
    EXPECT_EQ(ovk::test::readFile(out + "/t" + std::to_string(type)), "data " + std::to_string(type));
  }
  EXPECT_TRUE(pf::lstatEntry(out + "/odd")->isDir);
}

TEST_F(ZipPackageTest, LargePackagesAreSharedOutAndTheFirstBadEntryDecides) {
  // Enough entries for several workers: every file lands whole, and of two
  // bad entries the one first in the archive decides the message.
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 600; ++i) {
    entries.push_back(fileEntry("d" + std::to_string(i % 7) + "/f" + std::to_string(i),
                                std::to_string(i) + std::string(static_cast<std::size_t>(i % 50) * 100, 'x'),
                                i % 2 == 0));
  }
  auto s = unpack(entries);
  ASSERT_TRUE(s.ok()) << s.error().message;
  auto tree = snapshotTree(out);
  EXPECT_EQ(tree.size(), 607u);
  EXPECT_EQ(tree["d3/f507"], "507" + std::string(7 * 100, 'x'));

  const std::vector<std::pair<std::size_t, std::size_t>> cases = {{3, 590}, {590, 597}, {40, 500}};
  for (const auto& [early, late] : cases) {
    SCOPED_TRACE(early);
    auto bad = entries;
    bad[early].name = "bad-early";
    bad[late].name = "bad-late";
    auto r = judge(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "bad-early");
  }
}

// Rewrites one byte of the archive file in place.
void patchByte(const std::string& path, std::size_t offset, char value) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.put(value);
}

std::size_t find(const std::string& hay, std::string_view needle) {
  auto pos = hay.find(needle);
  EXPECT_NE(pos, std::string::npos);
  return pos;
}

TEST_F(ZipPackageTest, ContentThatDisagreesWithItsHeaderFails) {
  struct Case {
    const char* what;
    bool deflate;
    std::function<void(const std::string& bytes)> corrupt;
    std::string message;  // empty: the ZIP reader's own text
  };
  const std::vector<Case> cases = {
      // The central directory claims one byte more than the stored data holds.
      {"declared size too large", true,
       [&](const std::string& bytes) {
         auto local = find(bytes, "PK\x03\x04");
         auto cd = find(bytes, "PK\x01\x02");
         patchByte(pkg, local + 22, static_cast<char>(bytes[local + 22] + 1));
         patchByte(pkg, cd + 24, static_cast<char>(bytes[cd + 24] + 1));
       },
       std::string(ar::kMsgEntrySize)},
      {"data does not match its CRC", false,
       [&](const std::string& bytes) { patchByte(pkg, find(bytes, "payload-bytes"), 'P'); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ovk::test::writeZip(pkg, {fileEntry("maps/city.bin", "payload-bytes", c.deflate)});
    c.corrupt(*pf::readFile(pkg));
    auto s = unpackWritten();
    ASSERT_FALSE(s.ok());
    if (!c.message.empty()) {
      EXPECT_EQ(s.error().message, c.message);
    } else {
      EXPECT_NE(s.error().message.find("CRC"), std::string::npos) << s.error().message;
    }
  }
}

TEST_F(ZipPackageTest, Zip64ArchivesUnpack) {
  // Entries of unknown size carry ZIP64 extra fields in their local headers;
  // the end of the archive is the ZIP64 end record with its locator.
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 40; ++i) {
    ZipEntry e =
        fileEntry("d" + std::to_string(i % 4) + "/f" + std::to_string(i), std::to_string(i) + "-data", i % 3 == 0);
    e.unknownSize = i % 2 == 0;
    entries.push_back(std::move(e));
  }
  ovk::test::writeZip(pkg, entries);
  ovk::test::rewriteAsZip64End(pkg);
  auto bytes = *pf::readFile(pkg);
  ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos) << "ZIP64 end of central directory";
  ASSERT_NE(bytes.find("PK\x06\x07"), std::string::npos) << "ZIP64 end locator";
  auto s = unpackWritten();
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(ovk::test::readFile(out + "/d0/f0"), "0-data");
  EXPECT_EQ(ovk::test::readFile(out + "/d3/f39"), "39-data");
  EXPECT_EQ(snapshotTree(out).size(), 44u);
}

// Zeros with k random bytes up front: deflate shrinks the zeros about
// 1030-fold and cannot shrink the random bytes, so k steers the ratio.
std::string ratioContent(std::size_t size, std::size_t k) {
  std::string s(size, '\0');
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < k; ++i) s[i] = static_cast<char>(rng());
  return s;
}

// Builds a package of `others` and "big.bin" of `size` bytes that
// compresses with exactly the whole-number ratio `ratio`.
void writeRatioPackage(const std::string& path, std::vector<ZipEntry> others, std::size_t size, std::uint64_t ratio) {
  std::size_t k = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto entries = others;
    entries.push_back(fileEntry("big.bin", ratioContent(size, k), true));
    ovk::test::writeZip(path, entries);
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    zip_stat_index(z, others.size(), 0, &st);
    zip_discard(z);
    if (st.size / st.comp_size == ratio) return;
    const std::uint64_t want = size / ratio - 16;  // safely inside the ratio's range
    k = static_cast<std::size_t>(std::max<std::int64_t>(
        0, static_cast<std::int64_t>(k) + static_cast<std::int64_t>(want) - static_cast<std::int64_t>(st.comp_size)));
  }
  FAIL() << "could not reach ratio " << ratio;
}

TEST_F(ZipPackageTest, CompressionRatioLimitAppliesAbove64MiB) {
  const std::size_t limit = ar::kRatioCheckAbove;
  // Just over 64 MiB at ratio 1024: refused by the header pass.
  writeRatioPackage(pkg, {}, limit + 1, 1024);
  auto refused = judgeWritten();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, ar::kMsgBadRatio);

  // Ratio 1000 just over 64 MiB, and exactly 64 MiB at any ratio, pass.
  writeRatioPackage(pkg, {fileEntry("exact.bin", std::string(limit, '\0'), true)}, limit + 1, 1000);
  auto accepted = unpackWritten();
  ASSERT_TRUE(accepted.ok()) << accepted.error().message;
  EXPECT_EQ(pf::statEntry(out + "/big.bin")->size, limit + 1);
  EXPECT_EQ(pf::statEntry(out + "/exact.bin")->size, limit);
}

}  // namespace
