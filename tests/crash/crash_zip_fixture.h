// The crash tests' fixtures: a dump in an application folder's "crashes" and
// an empty folder for the archives; for the packing tests, a large dump with
// a known mode and time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "file_times.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace ovk::test {

inline std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Names left in a folder other than the ones given.
inline std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  auto list = platform::listDir(dir);
  if (list)
    for (const auto& e : *list) out.push_back(e.name);
  return out;
}

class CrashFolderTest : public ::testing::Test {
 protected:
  // The dump `name` holding `bytes` in the crashes folder; both folders made.
  void layOut(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(platform::makeDirs(platform::joinPath(app.path(), "crashes")));
    ASSERT_TRUE(platform::makeDirs(out));
    dump = platform::joinPath(app.path(), "crashes", name);
    writeFile(dump, bytes);
  }

  TempDir app;
  std::string out = app / "out";
  std::string dump;
};

class CrashZipTest : public CrashFolderTest {
 protected:
  void SetUp() override {
    layOut("abc-123.dmp", bytes);
    if (HasFatalFailure()) return;
#ifndef _WIN32
    ASSERT_EQ(::chmod(dump.c_str(), kDumpMode), 0);
#endif
    setModified(dump, 1700000000);
  }
#ifdef _WIN32
  // A Windows file's mode is what its attributes show: a writable file's.
  static constexpr std::uint32_t kDumpMode = 0644;
#else
  static constexpr std::uint32_t kDumpMode = 0640;
#endif
  // Mostly compressible, with an incompressible stretch.
  std::string bytes = std::string(300000, 'M') + randomBytes(200000, 7);
};

}  // namespace ovk::test
