// FiveM writes and deletes dumps and cache files while the launcher lists and
// measures them: no listing fails for an entry that came or went meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "crash/crash.h"
#include "minidump_builder.h"
#include "platform/fs.h"
#include "servercache/tree.h"
#include "temp_dir.h"

namespace ovk::crash {
namespace {

// Creates and deletes files and folders in dir until stopped.
class Churn {
 public:
  Churn(std::string dir, std::string suffix)
      : dir_(std::move(dir)), suffix_(std::move(suffix)), thread_([this] { run(); }) {}
  ~Churn() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    for (unsigned n = 0; !stop_; ++n) {
      std::string f = dir_ + "/churn" + std::to_string(n % 32) + suffix_;
      std::string d = dir_ + "/folder" + std::to_string(n % 8);
      int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) ::close(fd);
      ::mkdir(d.c_str(), 0700);
      std::string inner = d + "/inner";
      fd = ::open(inner.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) ::close(fd);
      ::unlink(f.c_str());
      ::unlink(inner.c_str());
      ::rmdir(d.c_str());
    }
  }
  std::string dir_, suffix_;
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
