// Real processes for the process check and launch tests, in the form each
// system has: a running program whose image name is FiveM.exe, and the
// stand-ins for the programs the launch hands FiveM to (Wine on Linux,
// Windows PowerShell on Windows), which record how they were started.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/installation.h"
#include "game/launch.h"
#include "game_test_util.h"

#ifdef _WIN32
#include "win_support.h"
// After windows.h, which it builds on.
#include <tlhelp32.h>
#else
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace ovk::gametest {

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

// Polls the real process list until the process check gives the wanted
// answer; generous, since a slow machine is no failure.
inline bool fiveMRunningBecomes(platform::ProcessRunner& runner, bool running) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto r = game::gameIsFiveMRunning(runner);
    if (r && *r == running) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

#ifdef _WIN32

// A copy of the test tree's win_child.exe named FiveM.exe, sleeping, ended
// when the object goes.
class FakeFiveM {
 public:
  explicit FakeFiveM(const std::string& dir) : program_(install(dir), "sleep 600000") {}

  bool started() const { return program_.ok(); }
  void stop() { program_.stop(); }

 private:
  static std::string install(const std::string& dir) {
    const std::string exe = platform::joinPath(dir, "FiveM.exe");
    if (!exists(exe)) test::installProgram(test::besideThisProgram("win_child.exe"), exe);
    return exe;
  }
  test::StartedProgram program_;
};

// The system programs the process check and the launch use, where the
// launcher looks for them (%SystemRoot%\System32\...): the test tree's
// stand-ins for tasklist.exe (the running processes, as tasklist lists
// them) and Windows PowerShell (records the script it was given), under a
// SystemRoot of the test's own.
class SystemStandIns {
 public:
  explicit SystemStandIns(const std::string& dir)
      : root_(platform::joinPath(dir, "Windows")), record_(platform::joinPath(dir, "launch.txt")) {
    test::installProgram(test::besideThisProgram("tasklist.exe"),
                         platform::joinPath(root_, "System32", "tasklist.exe"));
    test::installProgram(test::besideThisProgram("powershell.exe"),
                         platform::joinPath(root_, "System32", "WindowsPowerShell", "v1.0", "powershell.exe"));
    env_.set("SystemRoot", root_);
    env_.set("OVK_POWERSHELL_RECORD", record_);
  }

  // What the launch handed over: the script PowerShell was given.
  std::optional<std::string> launched() const {
    if (!waitForFile(record_)) return std::nullopt;
    return readFile(record_);
  }
  // The next launch is recorded afresh (launched() waits for it).
  void forgetLaunch() const { EXPECT_TRUE(platform::removeFile(record_)); }
  // What it must be for that FiveM joining gate.
  static std::string expectedLaunch(const game::FiveMInstallation& fivem, const std::string& gate) {
    auto script = game::gameLaunchScript(fivem.program, gate);
    return script ? *script : "<no script: " + script.error().message + ">";
  }
  // Makes the system refuse the next launch, as PowerShell does when the
  // script fails (no desktop Explorer to hand FiveM to); answers the run
  // failure the launcher is to report.
  std::string refuseLaunch() {
    env_.set("OVK_POWERSHELL_EXIT", "1");
    env_.set("OVK_POWERSHELL_OUTPUT", "Desktop Windows Explorer tidak tersedia.\r\n");
    return "exit status 1: Desktop Windows Explorer tidak tersedia.";
  }
  // Processes this test started that still run; the launch leaves none (the
  // script hands FiveM to Explorer, and PowerShell has ended).
  static int childrenLeft() {
    platform::win::UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return -1;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL more = ::Process32FirstW(snap.get(), &e); more; more = ::Process32NextW(snap.get(), &e)) {
      if (e.th32ParentProcessID == ::GetCurrentProcessId()) ++n;
    }
    return n;
  }

 private:
  std::string root_, record_;
  EnvOverride env_;
};

#else

// A copy of sleep named FiveM.exe (or started with a Windows-style first
// argument, as Wine shows Windows programs), killed when the object goes.
class FakeFiveM {
 public:
  // argv0 empty: the copy's own path.
  explicit FakeFiveM(const std::string& dir, const std::string& argv0 = "") {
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

// Writes an executable stand-in for wine (or any runner: a Wine build,
// Proton's `proton`) into dir: it records its parent pid, working folder,
// WINEPREFIX, STEAM_COMPAT_DATA_PATH, STEAM_COMPAT_CLIENT_INSTALL_PATH and
// arguments, one per line, into dir/wine-<n>.log (the lines kWineRec* name;
// Proton's "run" comes before the program).
enum WineRec {
  kWineRecParent,
  kWineRecDir,
  kWineRecPrefix,
  kWineRecCompatData,
  kWineRecCompatClient,
  kWineRecProgram,
  kWineRecConnect,
  kWineRecLines
};
inline void writeFakeWine(const std::string& dir, const std::string& name = "wine") {
  writeFile(dir + "/" + name,
            "#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "n=$(ls \"$d\" | grep -c '^wine-.*\\.log$')\n"
            "{ echo \"$PPID\"; pwd; echo \"WINEPREFIX=${WINEPREFIX-<unset>}\";"
            " echo \"STEAM_COMPAT_DATA_PATH=${STEAM_COMPAT_DATA_PATH-<unset>}\";"
            " echo \"STEAM_COMPAT_CLIENT_INSTALL_PATH=${STEAM_COMPAT_CLIENT_INSTALL_PATH-<unset>}\";"
            " for a in \"$@\"; do echo \"$a\"; done; }"
            " > \"$d/.rec.$$\"\n"
            "mv \"$d/.rec.$$\" \"$d/wine-$n.log\"\n");
  chmod((dir + "/" + name).c_str(), 0755);
}

// The system programs the process check and the launch use: the process
// check reads /proc itself; the launch starts `wine` from PATH, here the
// stand-in above, alone on PATH with the system's own folders.
class SystemStandIns {
 public:
  explicit SystemStandIns(const std::string& dir) : bin_(dir + "/bin") {
    EXPECT_TRUE(platform::makeDirs(bin_));
    writeFakeWine(bin_);
    env_.set("PATH", bin_ + ":/usr/bin:/bin");
    env_.set("WINE", "");
  }

  // What the launch handed over: whether wine's parent was this test (the
  // launch is to be detached), its working folder, WINEPREFIX, program and
  // argument, one per line.
  std::optional<std::string> launched() const {
    const std::string log = bin_ + "/wine-0.log";
    if (!waitForFile(log)) return std::nullopt;
    auto rec = lines(readFile(log));
    if (rec.empty()) return std::string();
    rec[kWineRecParent] =
        std::stoi(rec[kWineRecParent]) == static_cast<int>(getpid()) ? "parent: this test" : "parent: another process";
    std::string out;
    for (const auto& l : rec) out += l + "\n";
    return out;
  }
  // The next launch is recorded afresh (launched() waits for it).
  void forgetLaunch() const { EXPECT_TRUE(platform::removeFile(bin_ + "/wine-0.log")); }
  // What it must be for that FiveM joining gate: in its folder, in its Wine
  // prefix.
  static std::string expectedLaunch(const game::FiveMInstallation& fivem, const std::string& gate) {
    const std::string prefix = fivem.winePrefix.empty() ? "<unset>" : fivem.winePrefix;
    return "parent: another process\n" + platform::parentPath(fivem.program) + "\nWINEPREFIX=" + prefix +
           "\nSTEAM_COMPAT_DATA_PATH=<unset>\nSTEAM_COMPAT_CLIENT_INSTALL_PATH=<unset>\n" + fivem.program + "\n" +
           std::string(game::kConnectPrefix) + gate + "\n";
  }
  // Makes the system refuse the next launch: a `wine` on PATH that cannot
  // start (its interpreter is missing); answers the run failure the
  // launcher is to report.
  std::string refuseLaunch() {
    const std::string wine = bin_ + "/wine";
    writeFile(wine, "#!/nonexistent/interpreter\n");
    chmod(wine.c_str(), 0755);
    return "exec " + wine + ": No such file or directory";
  }
  // Children of this test not yet reaped; the launch's intermediate child
  // was, so it leaves none.
  static int childrenLeft() {
    int st;
    return waitpid(-1, &st, WNOHANG) == -1 && errno == ECHILD ? 0 : 1;
  }

 private:
  std::string bin_;
  EnvOverride env_;
};

#endif

}  // namespace ovk::gametest
