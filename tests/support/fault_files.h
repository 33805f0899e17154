// What real machines leave where a file should be, and a guard for reads
// that might wait on a pipe: the test fails instead of hanging.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// A folder that opens but whose entries cannot be read, as on a failing disk
// or a mount that went away: the "net" folder of a process that has ended,
// kept open and reached again through /proc/self/fd. failsHere() is false
// where the kernel reads such a folder as empty instead (the test skips).
class UnreadableFolder {
 public:
  UnreadableFolder() {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
    if (pid < 0) return;
    fd_ = ::open(("/proc/" + std::to_string(pid) + "/net").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    if (fd_ < 0) return;
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    DIR* d = ::opendir(path_.c_str());
    if (!d) return;
    errno = 0;
    while (::readdir(d)) {
    }
    failsHere_ = errno != 0;
    ::closedir(d);
  }
  ~UnreadableFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  UnreadableFolder(const UnreadableFolder&) = delete;
  UnreadableFolder& operator=(const UnreadableFolder&) = delete;

  bool failsHere() const { return failsHere_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  bool failsHere_ = false;
};

}  // namespace ovk::test
