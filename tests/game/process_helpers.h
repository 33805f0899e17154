// Real processes for the process check and launch tests: a program whose
// image name is FiveM.exe, and a stand-in `wine` that records how it was
// started.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game_test_util.h"

extern char** environ;

namespace ovk::gametest {

// A copy of sleep named FiveM.exe (or started with a Windows-style first
// argument, as Wine shows Windows programs), killed when the object goes.
class FakeFiveM {
 public:
  // argv0 empty: the copy's own path.
  FakeFiveM(const std::string& dir, const std::string& argv0 = "") {
    std::string exe = dir + "/FiveM.exe";
    if (!exists(exe)) {
      writeFile(exe, readFile("/bin/sleep"));
      chmod(exe.c_str(), 0755);
    }
    std::vector<std::string> args{argv0.empty() ? exe : argv0, "600"};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~FakeFiveM() { stop(); }
  FakeFiveM(const FakeFiveM&) = delete;
  FakeFiveM& operator=(const FakeFiveM&) = delete;

  bool started() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Writes an executable stand-in for wine into dir: it records its parent
// pid, working folder, WINEPREFIX and arguments, one per line, into
// dir/wine-<n>.log (the lines kWineRec* name).
enum WineRec { kWineRecParent, kWineRecDir, kWineRecPrefix, kWineRecProgram, kWineRecConnect, kWineRecLines };
inline void writeFakeWine(const std::string& dir, const std::string& name = "wine") {
  writeFile(dir + "/" + name,
            "#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "n=$(ls \"$d\" | grep -c '^wine-.*\\.log$')\n"
            "{ echo \"$PPID\"; pwd; echo \"WINEPREFIX=${WINEPREFIX-<unset>}\"; for a in \"$@\"; do echo \"$a\"; done; }"
            " > \"$d/.rec.$$\"\n"
            "mv \"$d/.rec.$$\" \"$d/wine-$n.log\"\n");
  chmod((dir + "/" + name).c_str(), 0755);
}

// Waits for a file to appear; generous, since a slow machine is no failure.
inline bool waitForFile(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace ovk::gametest
