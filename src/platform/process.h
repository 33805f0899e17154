// Child processes behind one seam. The host asks for three things: the list of
// running programs (to see whether the game runs), a program run to its end
// with a time limit and captured output, and a program started detached so
// that it lives on as nobody's child (the game is opened "as the desktop
// would"). Tests hand their own ProcessRunner to the services that use it.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ovk::platform {

struct RunOutput {
  int exitStatus = 0;     // the program's exit status; -1 when a signal ended it
  bool timedOut = false;  // killed because the time limit passed
  std::string output;     // standard output and standard error together
};

// A program to open the way the desktop opens it. The POSIX layer starts it
// through `runner` (a Wine build and the arguments before the program, with
// the variables of `environment` in place of the launcher's own; see
// wine::Runner), or when that is empty through `wine` (WINE, else PATH) with
// WINEPREFIX set to `winePrefix` (left as the environment has it when
// empty); the Windows layer hands `desktopScript` (a ready encoded
// PowerShell command) to Windows PowerShell.
struct ProgramLaunch {
  std::string program;
  std::vector<std::string> args;
  std::string workDir;
  std::string desktopScript;
  std::string winePrefix;
  std::vector<std::string> runner;
  std::vector<std::pair<std::string, std::string>> environment;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // The running programs as CSV lines, one per process, image name first in
  // double quotes ("FiveM.exe","1234"), as the Windows process list prints
  // them. An error when the whole list cannot be taken: a part of it could
  // leave FiveM out and read as "closed".
  virtual Result<std::string> processList() = 0;

  // Runs argv[0] (a path, or a name looked up on PATH) with the arguments,
  // no shell in between, standard input empty. Fails only when the program
  // cannot be started; a non-zero status or a timeout is in the RunOutput.
  virtual Result<RunOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) = 0;

  // Starts argv detached in a session of its own; the started program is not
  // a child of this process and nothing waits for it. Fails when it cannot
  // be started (program missing, exec refused).
  virtual Status startDetached(const std::vector<std::string>& argv, std::string_view workDir) = 0;

  // Opens a program as the desktop would (see ProgramLaunch).
  virtual Status openProgram(const ProgramLaunch& launch) = 0;
};

// How long the running programs may take to list before the check fails.
inline constexpr std::chrono::milliseconds kProcessListLimit{5000};

// The runner of the running system.
std::shared_ptr<ProcessRunner> systemProcessRunner();

// The process list of the system runner, read from a /proc-like folder; an
// ErrorKind::Timeout error when it takes longer than limit (the walk is then
// abandoned, not waited for).
Result<std::string> processListFrom(std::string_view procRoot, std::chrono::milliseconds limit);

// The non-OK outcome of a finished run as one line ("exit status 3",
// "killed after 5s"); empty when the run succeeded.
std::string runFailure(const RunOutput& out, std::chrono::milliseconds timeout);

// The executable file named `name` in the first PATH folder that has one;
// empty when none does. A name with a separator is returned as it stands.
std::string findOnPath(std::string_view name);

}  // namespace ovk::platform
