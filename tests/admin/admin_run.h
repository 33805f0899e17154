// Runs ovk-admin with arguments and an environment, collecting its exit
// code, standard output and standard error.
#pragma once
#include <fcntl.h>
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

inline AdminRun runAdmin(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  TempDir io;
  const std::string outFile = io / "out", errFile = io / "err";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  int st = 0;
  waitpid(pid, &st, 0);
  AdminRun r;
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = readFile(outFile);
  r.err = readFile(errFile);
  return r;
}

}  // namespace ovk::test
