#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/text.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/posix/sys_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/worker_wait.h"
#include "platform/wine.h"

extern char** environ;

namespace ovk::platform {

namespace {

// The first argument of a process as the image name the Windows process list
// would show: the part after the last "/" or "\" (Wine shows Windows programs
// by their Windows path).
std::string imageName(std::string_view cmdline) {
  auto nul = cmdline.find('\0');
  if (nul != std::string_view::npos) cmdline = cmdline.substr(0, nul);
  auto pos = cmdline.find_last_of("/\\");
  if (pos != std::string_view::npos) cmdline.remove_prefix(pos + 1);
  return std::string(cmdline);
}

std::string csvField(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::vector<char*> cArgv(std::vector<std::string>& args) {
  std::vector<char*> out;
  out.reserve(args.size() + 1);
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

// Signals blocked or ignored in the host (the dev host blocks SIGTERM for its
// signal thread; SIGPIPE is ignored) would otherwise be inherited by every
// program we start.
void resetSignalsInChild() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaction(sig, &dfl, nullptr);
}

// One pass over a /proc-like folder: the image name and id of every process
// with arguments, as the Windows process list prints them.
Result<std::string> walkProcesses(const std::string& root) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(root.c_str()), ::closedir);
  if (!d) return sysError("open", root, errno);
  std::string out;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d.get());
    if (!e) {
      // The end of the folder, or a failure part way: the processes not
      // listed yet could be FiveM, so a part of the list is no answer.
      if (errno != 0) return sysError("readdir", root, errno);
      return out;
    }
    std::string_view pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::string path = root + "/" + std::string(pid) + "/cmdline";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the process ended meanwhile
    char buf[4096];
    ssize_t n;
    do {
      n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) continue;  // kernel threads have no arguments
    std::string name = imageName(std::string_view(buf, static_cast<std::size_t>(n)));
    if (name.empty()) continue;
    out += csvField(name);
    out += ",\"";
    out.append(pid);
    out += "\"\n";
  }
}

// Walks given up on that have not come back yet: a process stuck on a dead
// network mount holds every later walk at the same place.
AbandonedWorkers stalledWalks{4, "lists"};

class PosixProcessRunner final : public ProcessRunner {
 public:
  Result<std::string> processList() override { return processListFrom("/proc", kProcessListLimit); }

  Result<RunOutput> run(const std::vector<std::string>& argvIn, std::chrono::milliseconds timeout) override {
    if (argvIn.empty()) return Error("run: no program");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return sysError("pipe", argvIn[0], errno);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, writeEnd.get(), STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Its own process group, so a timeout kills whatever it started too.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args = argvIn;
    auto cargv = cArgv(args);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0].c_str(), &fa, &attr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return sysError("exec", argvIn[0], rc);
    writeEnd.reset();

    RunOutput out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool eof = false;
    while (!eof) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        out.timedOut = true;
        break;
      }
      pollfd p{readEnd.get(), POLLIN, 0};
      int pr = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
      if (pr < 0 && errno != EINTR) break;
      if (pr <= 0) continue;
      char buf[8192];
      ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
      if (n > 0) {
        out.output.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        eof = true;
      }
    }
    // A program may close its output and still go on: the time limit holds
    // until it has ended, not only until its output ends. A failed wait says
    // nothing of how it ended: that is an error, never a status of 0.
    int status = 0;
    while (!out.timedOut) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) return sysError("wait", argvIn[0], errno);
      if (std::chrono::steady_clock::now() >= deadline) {
        out.timedOut = true;
        break;
      }
      ::usleep(10000);
    }
    if (out.timedOut) {
      // Killed for time is the outcome, whatever the wait reports.
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    out.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  Status startDetached(const std::vector<std::string>& argvIn, std::string_view workDir) override {
    return spawnDetached(argvIn, workDir, environ);
  }

  // Windows programs go through Wine, in the prefix the caller found the
  // program's folders in (FiveM started in another prefix would find neither
  // its files nor the settings just written for it), and by the Wine build
  // the caller chose for that prefix.
  Status openProgram(const ProgramLaunch& launch) override {
    std::vector<std::string> argv = launch.runner;
    std::vector<std::pair<std::string, std::string>> set = launch.environment;
    if (argv.empty()) {
      argv.push_back(getEnv("WINE"));
      if (!launch.winePrefix.empty()) set = {{"WINEPREFIX", launch.winePrefix}};
    }
    auto runner = runnerProgram(argv[0]);
    if (!runner) return runner.error();
    argv[0] = *runner;
    argv.push_back(launch.program);
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    // A runner's variables stand alone: Proton takes its prefix from
    // STEAM_COMPAT_DATA_PATH, and a WINEPREFIX the launcher inherited would
    // send a Wine build into another prefix.
    auto replaced = [&](std::string_view entry) {
      const std::string_view name = entry.substr(0, entry.find('='));
      if (!launch.runner.empty()) {
        for (auto v : wine::kRunnerVariables) {
          if (name == v) return true;
        }
      }
      return std::any_of(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (!replaced(*e)) env.emplace_back(*e);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    auto envp = cArgv(env);
    return spawnDetached(argv, launch.workDir, envp.data());
  }

 private:
  // The Wine program: a path as it stands; a name (WINE's, as game managers
  // set it, or `wine` when none is given) looked up on PATH.
  static Result<std::string> runnerProgram(const std::string& name) {
    std::string program = findOnPath(name.empty() ? std::string_view("wine") : std::string_view(name));
    if (!program.empty()) return program;
    if (name.empty() || name == "wine") {
      return Error("wine tidak ditemukan di PATH; pasang Wine, atau sebutkan programnya di variabel WINE",
                   ErrorKind::NotFound);
    }
    return Error("program WINE \"" + name + "\" tidak ditemukan di PATH", ErrorKind::NotFound);
  }

  static Status spawnDetached(const std::vector<std::string>& argvIn, std::string_view workDir, char** envp) {
    if (argvIn.empty()) return Error("exec: no program");
    std::string program = findOnPath(argvIn[0]);
    if (program.empty()) return sysError("exec", argvIn[0], ENOENT);
    std::vector<std::string> args = argvIn;
    args[0] = program;
    auto cargv = cArgv(args);
    std::string dir(workDir);
    // Everything the children use is prepared here: after fork only
    // async-signal-safe calls are allowed.
    UniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.get() < 0) return sysError("open", "/dev/null", errno);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return sysError("pipe", program, errno);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    pid_t mid = ::fork();
    if (mid < 0) return sysError("fork", program, errno);
    if (mid == 0) {
      // Intermediate child: a new session, then the real program as its own
      // child, then leave at once so that the program is adopted by init and
      // the launcher keeps nothing of it.
      ::setsid();
      pid_t grand = ::fork();
      if (grand != 0) ::_exit(grand < 0 ? 1 : 0);
      resetSignalsInChild();
      int err = 0;
      if (!dir.empty() && ::chdir(dir.c_str()) != 0) err = errno;
      if (err == 0) {
        ::dup2(devNull.get(), STDIN_FILENO);
        ::dup2(devNull.get(), STDOUT_FILENO);
        ::dup2(devNull.get(), STDERR_FILENO);
        // Sockets and files the host opened without close-on-exec stay ours.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(program.c_str(), cargv.data(), envp);
        err = errno;
      }
      ssize_t ignored = ::write(writeEnd.get(), &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    writeEnd.reset();
    int status = 0;
    while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number arrives otherwise.
    int err = 0;
    ssize_t n;
    do {
      n = ::read(readEnd.get(), &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) {
      return sysError("exec", program, err);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error("fork " + program + ": failed");
    return {};
  }
};

}  // namespace

std::shared_ptr<ProcessRunner> systemProcessRunner() { return std::make_shared<PosixProcessRunner>(); }

// Reading a process's arguments can block for as long as that process is
// stuck in the kernel: the walk is waited for with the limit, not longer.
Result<std::string> processListFrom(std::string_view procRoot, std::chrono::milliseconds limit) {
  return waitForWorker<std::string>("process list " + std::string(procRoot), stalledWalks, limit, nullptr,
                                    [root = std::string(procRoot)] { return walkProcesses(root); });
}

std::string findOnPath(std::string_view name) {
  if (name.empty()) return {};
  auto executable = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const std::string path = getEnv("PATH");
  for (std::string_view dir : splitList(path, ':')) {
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
    if (executable(candidate)) return candidate;
  }
  return {};
}

}  // namespace ovk::platform
