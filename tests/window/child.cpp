/*
 * Starts a program with fork and exec, its output sent to files, and follows it until it ends.
 * waitExit polls running, which collects the exit status without blocking; the destructor kills
 * and collects a child not yet collected. Once reaped_ is set, status_ is final and the pid is
 * neither waited on nor signalled again.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace ovk::windowtest {

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// Numbers the output files, so children sharing a folder keep apart: child0.out, then child1.out.
std::atomic<int> counter{0};
}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& dir,
             const std::map<std::string, std::optional<std::string>>& env) {
  int n = counter++;
  outPath_ = dir + "/child" + std::to_string(n) + ".out";
  errPath_ = dir + "/child" + std::to_string(n) + ".err";
  pid_ = fork();
  if (pid_ == 0) {
    int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [k, v] : env) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit leaves the stdio buffers copied from the parent
    // unflushed and its exit handlers unrun.
    _exit(127);
  }
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

bool Child::running() {
  if (reaped_) return false;
  pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> Child::waitExit(std::chrono::seconds limit) {
  eventually([&] { return !running(); }, limit);
  if (!reaped_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

void Child::signal(int sig) {
  // Once collected, the pid may already belong to another process.
  if (!reaped_) kill(pid_, sig);
}

std::string Child::out() const { return slurp(outPath_); }
std::string Child::err() const { return slurp(errPath_); }

std::string capture(const std::vector<std::string>& argv) {
  test::TempDir dir;
  // Destroyed before dir, so a program still running after the 60 seconds is killed while its
  // folder exists; the result is then what it had written so far.
  Child c(argv, dir.path());
  c.waitExit(std::chrono::seconds(60));
  return c.out();
}

}  // namespace ovk::windowtest
