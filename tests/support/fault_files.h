// What real machines leave where a file should be, and a guard for reads
// that might wait on a pipe: the test fails instead of hanging.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "links.h"
#include "pathguard/safe_path.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ovk::test {

// Runs fn on a thread of its own and waits at most `seconds`. Past that the
// test fails, and `pipe` is opened for writing once so that a read stuck on
// it can end.
template <typename Fn>
auto answeredWithin(int seconds, const std::string& pipe, Fn fn) {
  auto fut = std::async(std::launch::async, fn);
  if (fut.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer after " << seconds << " s";
#ifdef _WIN32
    (void)pipe;  // no pipe stands at a file's path on Windows
#else
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
#endif
  }
  return fut.get();
}

// Things in place of the settings file, each with the message the store
// gives (a prefix when it ends with ": ").
struct BadSettingsFile {
  const char* name;
  std::function<void(const std::string&)> make;
  std::string message;
  // Takes away what make left that the temporary folder's removal cannot
  // (a Unix link under Wine); none when nothing is left.
  std::function<void(const std::string&)> undo = {};
};

// The link is a symbolic link to a file where the system makes one a program
// can see; under Wine (win_support.h) a Unix link to a folder, a reparse
// point there.
inline std::vector<BadSettingsFile> badSettingsFiles() {
  std::vector<BadSettingsFile> out = {
      {"folder", [](const std::string& p) { ASSERT_TRUE(platform::makeDirs(p).ok()); },
       "File pengaturan bukan file biasa atau melebihi 4 MiB."},
      {"empty", [](const std::string& p) { writeFile(p, ""); }, "Pengaturan rusak; file dipertahankan: "},
      {"two byte-order marks", [](const std::string& p) { writeFile(p, "\xEF\xBB\xBF\xEF\xBB\xBF{}"); },
       "Pengaturan rusak; file dipertahankan: "},
  };
#ifndef _WIN32
  out.push_back({"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                 "File pengaturan bukan file biasa atau melebihi 4 MiB."});
#endif
  // Under Wine the link leads to the folder holding the file (links.h), a
  // reparse point there.
  const LinkKind kind = linkInPlaceOfFileKind();
  out.push_back({"link",
                 [kind](const std::string& p) {
                   writeFile(p + ".real/settings.json", "{}");
                   ASSERT_EQ(makeLinkInPlaceOfFile(p, p + ".real/settings.json"), kind);
                 },
                 linkMessage(kind, pathguard::kMsgSymlink, pathguard::kMsgReparse),
                 [kind](const std::string& p) { removeLinkInPlaceOfFile(p, kind); }});
  return out;
}

#ifndef _WIN32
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
#endif

}  // namespace ovk::test
