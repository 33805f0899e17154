// Fixtures shared by the game tests: an environment override and the doubles
// for the two seams the game service uses (the Shell and the process runner).
#pragma once
#include <stdlib.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace ovk::gametest {

// The temp folder and whole-file helpers are the shared ones; the game tests
// name them through this namespace.
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Names in a folder that start with prefix.
inline std::vector<std::string> namesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  auto list = platform::listDir(dir);
  if (!list) return out;
  for (const auto& e : *list) {
    if (e.name.rfind(prefix, 0) == 0) out.push_back(e.name);
  }
  return out;
}

// Sets environment variables for the life of the object; the old values come
// back afterwards. An empty value unsets the variable.
class EnvOverride {
 public:
  EnvOverride(std::initializer_list<std::pair<std::string, std::string>> vars) {
    for (const auto& [k, v] : vars) {
      const char* old = getenv(k.c_str());
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
  }
  ~EnvOverride() {
    for (const auto& [k, v] : saved_) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A process runner whose process list the test decides.
class FakeRunner final : public platform::ProcessRunner {
 public:
  void setList(std::string text) {
    std::lock_guard l(mu_);
    list_ = std::move(text);
    fail_.reset();
  }
  void failList(std::string message) {
    std::lock_guard l(mu_);
    fail_ = std::move(message);
  }
  void setRunning(bool running) { setList(running ? "\"FiveM.exe\",\"4242\"\n" : "\"explorer.exe\",\"1\"\n"); }

  Result<std::string> processList() override {
    std::lock_guard l(mu_);
    if (fail_) return Error(*fail_);
    return list_;
  }
  Result<platform::RunOutput> run(const std::vector<std::string>&, std::chrono::milliseconds) override {
    return Error("not used");
  }
  Status startDetached(const std::vector<std::string>&, std::string_view) override { return Error("not used"); }
  Status openProgram(const platform::ProgramLaunch& launch) override {
    std::lock_guard l(mu_);
    launches.push_back(launch);
    return {};
  }

  std::vector<platform::ProgramLaunch> launches;

 private:
  std::mutex mu_;
  std::string list_ = "\"explorer.exe\",\"1\"\n";
  std::optional<std::string> fail_;
};

// A Shell that answers folder dialogs from a queue and records nothing else.
class FakeShell final : public shell::Shell {
 public:
  void quit() override {}
  void minimize() override {}
  Result<std::string> clipboardRead() override { return std::string(); }
  Status clipboardWrite(std::string_view) override { return {}; }
  Result<std::string> folderDialog(const shell::FolderDialogOptions& options) override {
    lastTitle = options.title;
    if (dialogError) return Error(*dialogError);
    if (answers.empty()) return std::string();
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  Result<std::string> saveDialog(const shell::SaveDialogOptions&) override { return std::string(); }
  Status openURL(std::string_view) override { return {}; }
  void emit(std::string_view, const nlohmann::json&) override {}

  std::deque<std::string> answers;
  std::optional<std::string> dialogError;
  std::string lastTitle;
};

}  // namespace ovk::gametest
