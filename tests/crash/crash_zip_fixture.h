// The crash packing tests' fixture: a dump in an application folder's
// "crashes" and an empty folder for the archives.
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

class CrashZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeDirs(platform::joinPath(app.path(), "crashes")));
    ASSERT_TRUE(platform::makeDirs(out));
    dump = platform::joinPath(app.path(), "crashes", "abc-123.dmp");
    writeFile(dump, bytes);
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
  TempDir app;
  std::string out = app / "out";
  std::string dump;
  // Mostly compressible, with an incompressible stretch.
  std::string bytes = std::string(300000, 'M') + randomBytes(200000, 7);
};

}  // namespace ovk::test
