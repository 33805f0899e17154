// FiveM writes and deletes dumps and cache files while the launcher lists and
// measures them: no listing fails for an entry that came or went meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "crash/crash.h"
#include "minidump_builder.h"
#include "platform/fs.h"
#include "servercache/tree.h"
#include "temp_dir.h"

namespace ovk::crash {
namespace {

namespace fs = std::filesystem;

// Creates and deletes files and folders in dir until stopped.
class Churn {
 public:
  Churn(const std::string& dir, std::string suffix)
      : dir_(std::u8string(dir.begin(), dir.end())), suffix_(std::move(suffix)), thread_([this] { run(); }) {}
  ~Churn() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    for (unsigned n = 0; !stop_; ++n) {
      // The C++ library's own calls, as another program makes them (not the
      // launcher's platform layer). Each step may fail while the lister
      // holds the entry; the next round goes on regardless.
      const fs::path f = dir_ / ("churn" + std::to_string(n % 32) + suffix_);
      const fs::path d = dir_ / ("folder" + std::to_string(n % 8));
      std::error_code ec;
      std::ofstream{f}.close();
      fs::create_directory(d, ec);
      std::ofstream{d / "inner"}.close();
      fs::remove(f, ec);
      fs::remove(d / "inner", ec);
      fs::remove(d, ec);
    }
  }
  fs::path dir_;
  std::string suffix_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Churn, CrashListingNeverFailsWhileDumpsComeAndGo) {
  test::TempDir app;
  const std::string crashes = app / "crashes";
  ASSERT_TRUE(platform::makeDirs(crashes));
  test::writeFile(crashes + "/kept.dmp", test::makeDump({}));
  Churn churn(crashes, ".dmp");
  int failures = 0;
  std::string first;
  for (int i = 0; i < 300; ++i) {
    auto list = crashList(app.path());
    if (!list) {
      if (failures++ == 0) first = list.error().message;
      continue;
    }
    bool kept = false;
    for (const auto& item : *list) kept = kept || item.Name == "kept.dmp";
    EXPECT_TRUE(kept);
  }
  EXPECT_EQ(failures, 0) << first;
}

TEST(Churn, TreeSizeNeverFailsWhileFilesComeAndGo) {
  test::TempDir cache;
  const std::string root = cache / "server-cache-priv";
  ASSERT_TRUE(platform::makeDirs(root + "/sub"));
  test::writeFile(root + "/sub/kept.bin", std::string(1000, 'k'));
  Churn churn(root, ".bin");
  Churn deeper(root + "/sub", ".bin");
  int failures = 0;
  std::string first;
  for (int i = 0; i < 300; ++i) {
    auto size = servercache::cacheTreeSize(root);
    if (!size) {
      if (failures++ == 0) first = size.error().message;
      continue;
    }
    EXPECT_GE(*size, 1000u);
  }
  EXPECT_EQ(failures, 0) << first;
}

}  // namespace
}  // namespace ovk::crash
