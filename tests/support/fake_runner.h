// A process runner whose process list the test decides and which records what
// would have been started; gdbus, xdg-open and programs start or fail as
// configured.
#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace ovk::test {

// Stands in for the process runner: it answers from settings the test makes and starts nothing.
// processList returns either the stored text or the stored error, while run, startDetached and
// openProgram first record their request and then consult their own setting, so attempts that fail
// are recorded too. The methods share one mutex, so the code under test may call them from several
// threads.
class FakeRunner final : public platform::ProcessRunner {
 public:
  void setList(std::string text) {
    std::lock_guard lock(mu_);
    list_ = std::move(text);
    fail_.reset();
  }
  // The error hides list_ without erasing it, and stays until the next setList or setRunning.
  void failList(std::string message) {
    std::lock_guard lock(mu_);
    fail_ = std::move(message);
  }
  void setRunning(bool running) { setList(running ? "\"FiveM.exe\",\"4242\"\n" : "\"explorer.exe\",\"1\"\n"); }

  Result<std::string> processList() override {
    std::lock_guard lock(mu_);
    if (fail_) return Error(*fail_);
    return list_;
  }
  Result<platform::RunOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
    std::lock_guard lock(mu_);
    runs.push_back(argv);
    // Two separate failures: false here means the command never started, while a non-zero
    // fileManagerStatus means it ran and exited with that status.
    if (!fileManagerStarts) return Error("exec gdbus: No such file or directory");
    platform::RunOutput out;
    out.exitStatus = fileManagerStatus;
    return out;
  }
  Status startDetached(const std::vector<std::string>& argv, std::string_view) override {
    std::lock_guard lock(mu_);
    detached.push_back(argv);
    if (!openerStarts) return Error("exec xdg-open: No such file or directory");
    return {};
  }
  Status openProgram(const platform::ProgramLaunch& launch) override {
    std::lock_guard lock(mu_);
    launches.push_back(launch);
    if (openError) return Error(*openError);
    return {};
  }

  bool fileManagerStarts = true;
  int fileManagerStatus = 0;
  bool openerStarts = true;
  std::optional<std::string> openError;  // what opening a program answers
  std::vector<std::vector<std::string>> runs, detached;
  std::vector<platform::ProgramLaunch> launches;

 private:
  std::mutex mu_;
  std::string list_ = "\"explorer.exe\",\"1\"\n";
  std::optional<std::string> fail_;
};

}  // namespace ovk::test
