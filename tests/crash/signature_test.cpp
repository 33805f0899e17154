// The signature reader against dumps built byte by byte and written to real
// files: every signature form, every limit, and the reads it is allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crash/crash.h"
#include "crash/minidump.h"
#include "grow_file.h"
#include "minidump_builder.h"
#include "temp_dir.h"

namespace ovk::crash {
namespace {

using test::DumpShape;
using test::makeDump;
using test::ModuleSpec;

constexpr std::uint32_t kAV = 0xC0000005;

// Writes bytes to a file and, when `length` is larger, extends it with a
// hole so that huge dumps cost no disk.
std::string writeDump(const test::TempDir& dir, const std::string& name, const std::string& bytes,
                      std::uint64_t length = 0) {
  const std::string path = dir / name;
  test::writeFile(path, bytes);
  if (length > bytes.size()) {
    EXPECT_TRUE(test::growFile(path, length));
  }
  return path;
}

// Outcome as one text: the signature, or "error: " and the failure's text.
std::string outcome(const std::string& path) {
  auto r = crashSignature(path);
  return r ? *r : "error: " + r.error().message;
}

const std::vector<ModuleSpec> kModules = {
    {0x7FF612340000, 0x10000, u"C:\\Windows\\System32\\ntdll.dll", {}},
    {0x7FF612000000, 0x1000000, u"C:\\Program Files\\FiveM\\GTA5.exe", {}},  // also holds 0x7FF61234xxxx
    {0x140000000, 0x2000, u"/opt/fivem/citizen-scripting-lua.dll", {}},
    {0x150000000, 0x2000, u"plain.dll", {}},
};

struct SigCase {
  const char* what;
  std::string bytes;
  std::string want;
};

TEST(CrashSignature, FormsAndFailures) {
  test::TempDir dir;
  std::string noModules = makeDump({kAV, 0x7FF612345678, {}, 2});

  // A later stream of the same type wins.
  test::DumpBuilder dup;
  dup.stream(6, test::exceptionStream(0x80000003, 0x10));
  dup.stream(6, test::exceptionStream(0xC00000FD, 0x20));

  // Stream directory, exception stream, module records and module name
  // pointing past the end of the file.
  std::string dirPastEnd = makeDump({kAV, 1, {}, 0});
  test::put32(dirPastEnd, 12, static_cast<std::uint32_t>(dirPastEnd.size() - 11));
  std::string excPastEnd = makeDump({kAV, 1, {}, 0});
  test::put32(excPastEnd, 32 + 8, static_cast<std::uint32_t>(excPastEnd.size() - 31));
  // Three module records announced, two and a half present.
  std::string modulesCut = makeDump({kAV, 0x140000010, std::vector<ModuleSpec>{}, 0});
  test::put32(modulesCut, modulesCut.size() - 4, 3);
  modulesCut.append(2 * 108 + 54, '\0');
  std::string namePastEnd =
      makeDump({kAV, 0x140000010, std::vector<ModuleSpec>{{0x140000000, 0x100, u"a.dll", 400}}, 0});
  std::string nameOffsetHuge =
      makeDump({kAV, 0x140000010, std::vector<ModuleSpec>{{0x140000000, 0x100, u"a.dll", {}}}, 0});
  test::put32(nameOffsetHuge, nameOffsetHuge.size() - 4 - 10 - 108 + 20, 0xFFFFFFF0);

  std::u16string longName(32768, u'x');
  std::string bigName = std::string(32768, 'x');

  const std::vector<SigCase> cases = {
      {"module holds the address, first in record order wins", makeDump({kAV, 0x7FF612345678, kModules, 1}),
       "Access Violation in ntdll.dll+0x5678"},
      {"slash path, offset zero at the base", makeDump({0x80000003, 0x140000000, kModules, 0}),
       "Breakpoint in citizen-scripting-lua.dll+0x0"},
      {"name without folders", makeDump({0xC0000094, 0x150001FFF, kModules, 0}),
       "Integer Divide by Zero in plain.dll+0x1FFF"},
      {"one past the module end is outside it", makeDump({0xC0000409, 0x150002000, kModules, 0}),
       "Stack Buffer Overrun at 0x150002000"},
      {"no module list", noModules, "Access Violation at 0x7FF612345678"},
      {"empty module list", makeDump({kAV, 0xABC, std::vector<ModuleSpec>{}, 0}), "Access Violation at 0xABC"},
      {"unknown code, zero address", makeDump({0x1234, 0, {}, 0}), "Exception 0x1234 at 0x0"},
      {"no exception stream", makeDump({{}, 0, kModules, 3}), "Crash tanpa info exception"},
      {"no streams at all", makeDump({}), "Crash tanpa info exception"},
      {"later stream of a type wins", dup.build(), "Stack Overflow at 0x20"},
      {"16 bytes, not a minidump", std::string("PK\x03\x04 not a dump", 16), "Bukan file minidump"},
      {"15 bytes", std::string("MDMP\0\0\0\0\0\0\0\0\0\0\0", 15), "error: Minidump rusak."},
      {"empty file", "", "error: Minidump rusak."},
      {"directory past the end", dirPastEnd, "error: Minidump rusak."},
      {"exception stream past the end", excPastEnd, "error: Minidump rusak."},
      {"module records cut short", modulesCut, "error: Minidump rusak."},
      {"name length past the end", namePastEnd, "error: Minidump rusak."},
      {"name offset past the end", nameOffsetHuge, "error: Minidump rusak."},
      {"odd name length", makeDump({kAV, 0x140000010, std::vector<ModuleSpec>{{0x140000000, 0x100, u"a.dll", 5}}, 0}),
       "error: Nama modul minidump tidak valid."},
      {"name longer than 65536 bytes",
       makeDump({kAV, 0x140000010, std::vector<ModuleSpec>{{0x140000000, 0x100, u"a.dll", 65538}}, 0}),
       "error: Nama modul minidump tidak valid."},
      {"name of exactly 65536 bytes",
       makeDump({kAV, 0x140000010, std::vector<ModuleSpec>{{0x140000000, 0x100, longName, {}}}, 0}),
       "Access Violation in " + bigName + "+0x10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(writeDump(dir, "case.dmp", c.bytes)), c.want);
  }
}

TEST(CrashSignature, ExceptionNameTable) {
  const std::vector<std::pair<std::uint32_t, std::string>> table = {
      {0xC0000005, "Access Violation"},
      {0x80000003, "Breakpoint"},
      {0xC00000FD, "Stack Overflow"},
      {0xC0000409, "Stack Buffer Overrun"},
      {0xE06D7363, "C++ Exception"},
      {0xC000001D, "Illegal Instruction"},
      {0xC0000094, "Integer Divide by Zero"},
      {0xC0000006, "Exception 0xC0000006"},
      {0x1, "Exception 0x1"},
      {0x0, "Exception 0x0"},
  };
  for (const auto& [code, name] : table) EXPECT_EQ(crashExceptionName(code), name) << std::hex << code;
  EXPECT_EQ(crashHex(0xFFFFFFFFFFFFFFFFull), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(crashHex(0x00AB0), "AB0");
}

TEST(CrashSignature, ModuleNamesDecodeUTF16WithReplacement) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"C:\\Games\\r\u00E9sum\u00E9.dll", "r\u00E9sum\u00E9.dll"},
      {u"C:\\x\\\xD83D\xDE00.dll", "\xF0\x9F\x98\x80.dll"},    // a surrogate pair
      {u"C:\\x\\a\xD800.dll", "a\xEF\xBF\xBD.dll"},            // lone high surrogate
      {u"C:\\x\\a\xDC00\xD800", "a\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair, high at the end
      {u"C:\\x\\\u4E2D\u6587.dll", "\xE4\xB8\xAD\xE6\x96\x87.dll"},
  };
  test::TempDir dir;
  for (const auto& [path, want] : cases) {
    auto bytes = makeDump({kAV, 0x1010, std::vector<ModuleSpec>{{0x1000, 0x100, path, {}}}, 0});
    EXPECT_EQ(outcome(writeDump(dir, "u.dmp", bytes)), "Access Violation in " + want + "+0x10");
  }
}

TEST(CrashSignature, StreamAndModuleCountLimits) {
  test::TempDir dir;
  // 4096 streams are read (none is an exception); one more is refused before
  // the directory is touched.
  EXPECT_EQ(outcome(writeDump(dir, "s.dmp", makeDump({{}, 0, {}, 4096}))), "Crash tanpa info exception");
  std::string many = makeDump({{}, 0, {}, 4096});
  test::put32(many, 8, 4097);
  EXPECT_EQ(outcome(writeDump(dir, "s.dmp", many)), "error: Terlalu banyak stream minidump.");

  // 100,000 module records (all empty) fit in one read; 100,001 are refused.
  std::string mods = makeDump({kAV, 0x77, std::vector<ModuleSpec>{}, 0});
  const std::size_t countAt = mods.size() - 4;
  test::put32(mods, countAt, 100000);
  EXPECT_EQ(outcome(writeDump(dir, "m.dmp", mods, countAt + 4 + 100000ull * 108)), "Access Violation at 0x77");
  test::put32(mods, countAt, 100001);
  EXPECT_EQ(outcome(writeDump(dir, "m.dmp", mods, countAt + 4 + 100001ull * 108)),
            "error: Terlalu banyak modul minidump.");
}

// Counts what passes through the reader's I/O seam.
class CountingSource final : public crashByteSource {
 public:
  explicit CountingSource(crashByteSource& inner) : inner_(inner) {}
  std::uint64_t size() const override { return inner_.size(); }
  Status readAt(std::uint64_t offset, char* buf, std::size_t n) override {
    reads.push_back({offset, n});
    bytes += n;
    return inner_.readAt(offset, buf, n);
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  std::uint64_t bytes = 0;

 private:
  crashByteSource& inner_;
};

TEST(CrashSignature, ReadsOnlyTheListedStructuresOfAHugeDump) {
  // A typical dump: 12 streams, 180 modules, the faulting module last, then a
  // 100 MiB tail of memory the reader has no business touching.
  std::vector<ModuleSpec> mods;
  for (int i = 0; i < 179; ++i) mods.push_back({0x10000000ull + i * 0x100000ull, 0x80000, u"C:\\x\\m.dll", {}});
  mods.push_back({0x7FF600000000, 0x2000000, u"C:\\Program Files\\FiveM\\FiveM.app\\GTA5_b3095.exe", {}});
  const std::string bytes = makeDump({kAV, 0x7FF600ABCDEF, mods, 10});
  test::TempDir dir;
  const std::uint64_t fileSize = 100ull << 20;
  const std::string path = writeDump(dir, "big.dmp", bytes, fileSize);

  auto file = platform::openFile(path, platform::OpenMode::Read);
  ASSERT_TRUE(file);
  crashFileSource real(*file, fileSize);
  CountingSource counted(real);
  auto sig = crashSignatureRead(counted);
  ASSERT_TRUE(sig) << sig.error().message;
  EXPECT_EQ(*sig, "Access Violation in GTA5_b3095.exe+0xABCDEF");

  const std::size_t nameBytes = 2 * std::u16string_view(u"C:\\Program Files\\FiveM\\FiveM.app\\GTA5_b3095.exe").size();
  // header, directory, exception, module count, records, name length, name
  const std::vector<std::size_t> sizes = {16, 12 * 12, 32, 4, 180 * 108, 4, nameBytes};
  ASSERT_EQ(counted.reads.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(counted.reads[i].second, sizes[i]) << i;
  EXPECT_LE(counted.bytes, 64u * 1024);
}

TEST(CrashSignature, ClaimedSizesTakeNoMemoryBeyondTheFile) {
  // A dump claiming 100,000 modules in a 200-byte file fails on the size
  // test alone: nothing is read for the records.
  std::string bytes = makeDump({kAV, 0x77, std::vector<ModuleSpec>{}, 0});
  test::put32(bytes, bytes.size() - 4, 100000);
  test::TempDir dir;
  const std::string path = writeDump(dir, "lie.dmp", bytes);
  auto file = platform::openFile(path, platform::OpenMode::Read);
  ASSERT_TRUE(file);
  crashFileSource real(*file, bytes.size());
  CountingSource counted(real);
  auto sig = crashSignatureRead(counted);
  ASSERT_FALSE(sig);
  EXPECT_EQ(sig.error().message, "Minidump rusak.");
  EXPECT_EQ(counted.reads.size(), 4u);  // header, directory, exception, count
}

}  // namespace
}  // namespace ovk::crash
