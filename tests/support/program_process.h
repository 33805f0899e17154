// Another program of ours (the dev host, ovk-admin) started by a test as a
// child with the arguments and environment the test chooses: its standard
// output read line by line or written to a file, asked to stop as a service
// manager or a console would ask it, or ended hard, and its exit code.
//
// POSIX: posix_spawn, a pipe, SIGTERM / SIGKILL. Windows: CreateProcessW with
// the project's own command-line quoting, an environment block, inheritable
// handles named in a list, and a job that ends the child with the test.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace ovk::test {

struct ProgramOptions {
  std::vector<std::string> args;
  // Replaces or adds variables; an empty value removes one.
  std::map<std::string, std::string> env;
  // Standard output to this file; empty: to a pipe the test reads (readLine).
  std::string stdoutFile;
  // Standard error to this file; empty: the test's own.
  std::string stderrFile;
};

// The exit code; -1 when a signal ended the program (POSIX) or kill() did.
using ProgramExit = int;

class ProgramProcess {
 public:
  // A program named without a folder is looked for beside the test program
  // (Windows: the build keeps every program in one folder, and a Unix path
  // compiled in means nothing to a Windows program).
  static Result<ProgramProcess> start(const std::string& program, const ProgramOptions& options);

  ProgramProcess(ProgramProcess&& o) noexcept;
  ProgramProcess& operator=(ProgramProcess&&) = delete;
  ProgramProcess(const ProgramProcess&) = delete;
  ~ProgramProcess();

  // The next line of its standard output, without "\r\n" or "\n"; nothing at
  // its end.
  std::optional<std::string> readLine();
  bool running();
  // Asks the program to end as the system asks a program to (POSIX SIGTERM;
  // Windows CTRL_BREAK_EVENT to its own process group, which needs a console
  // shared with it). False when the request could not be sent.
  bool stop();
  // Ends it at once when it still runs, then waits for it.
  ProgramExit kill();
  // Waits for it to end by itself.
  ProgramExit wait();

 private:
  ProgramProcess() = default;
  ProgramExit finish(bool kill);

  std::intptr_t process_ = -1;  // pid, or the process HANDLE
  std::intptr_t job_ = -1;      // Windows: the job that ends the child with us
  std::intptr_t stdout_ = -1;   // the read end of its standard output
  std::uint32_t id_ = 0;        // Windows: the process (and group) id
  std::optional<ProgramExit> end_;
  std::string buffered_;
};

// The test's own folder for programs named without one (see start).
std::string programBesideTests(const std::string& name);

}  // namespace ovk::test
