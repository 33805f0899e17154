// Runs ovk-admin with arguments and an environment, collecting its exit
// code, standard output and standard error; in the foreground or in the
// background.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace ovk::test {

struct AdminRun {
  int code = -1;
  std::string out;
  std::string err;
};

// ovk-admin started in the background: signalled and waited for by the test.
class AdminProcess {
 public:
  explicit AdminProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    outFile_ = io_ / "out";
    errFile_ = io_ / "err";
    pid_ = fork();
    if (pid_ == 0) {
      int o = open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<std::string> argv = {OVK_ADMIN_PATH};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
  }
  ~AdminProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      (void)finish();
    }
  }
  AdminProcess(const AdminProcess&) = delete;
  AdminProcess& operator=(const AdminProcess&) = delete;

  void signal(int sig) { kill(pid_, sig); }
  bool running() {
    if (done_) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      done_ = true;
      status_ = st;
    }
    return !done_;
  }
  // Waits for the end; the exit code is -1 when a signal ended it.
  AdminRun finish() {
    if (!done_) {
      waitpid(pid_, &status_, 0);
      done_ = true;
    }
    AdminRun r;
    r.code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    r.out = readFile(outFile_);
    r.err = readFile(errFile_);
    return r;
  }

 private:
  TempDir io_;
  std::string outFile_, errFile_;
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = 0;
};

inline AdminRun runAdmin(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  return AdminProcess(args, env).finish();
}

}  // namespace ovk::test
