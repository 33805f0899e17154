// What real machines leave where a file should be, and a guard for reads
// that might wait on a pipe: the test fails instead of hanging.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace ovk::test {

// Runs fn on a thread of its own and waits at most `seconds`. Past that the
// test fails, and `pipe` is opened for writing once so that a read stuck on
// it can end.
template <typename Fn>
auto answeredWithin(int seconds, const std::string& pipe, Fn fn) {
  auto fut = std::async(std::launch::async, fn);
  if (fut.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer after " << seconds << " s";
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return fut.get();
}

// Things in place of the settings file, each with the message the store
// gives (a prefix when it ends with ": ").
struct BadSettingsFile {
  const char* name;
  std::function<void(const std::string&)> make;
  const char* message;
};

inline std::vector<BadSettingsFile> badSettingsFiles() {
  return {
      {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "File pengaturan bukan file biasa atau melebihi 4 MiB."},
      {"folder", [](const std::string& p) { ASSERT_TRUE(platform::makeDirs(p).ok()); },
       "File pengaturan bukan file biasa atau melebihi 4 MiB."},
      {"link",
       [](const std::string& p) {
         writeFile(p + ".real", "{}");
         ASSERT_EQ(symlink((p + ".real").c_str(), p.c_str()), 0);
       },
       "Tautan simbolik tidak diizinkan untuk file game."},
      {"empty", [](const std::string& p) { writeFile(p, ""); }, "Pengaturan rusak; file dipertahankan: "},
      {"two byte-order marks", [](const std::string& p) { writeFile(p, "\xEF\xBB\xBF\xEF\xBB\xBF{}"); },
       "Pengaturan rusak; file dipertahankan: "},
  };
}

}  // namespace ovk::test
