// A Shell whose dialogs answer from what the test queued and which records
// the dialogs it was asked for and the events it was given.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "shell_api/shell.h"

namespace ovk::test {

// Generous: a safety net for a hung task, never a speed requirement.
inline constexpr std::chrono::seconds kPatience{120};

class FakeShell final : public shell::Shell {
 public:
  void quit() override {}
  void minimize() override {}
  Result<std::string> clipboardRead() override { return std::string(); }
  Status clipboardWrite(std::string_view) override { return {}; }
  // Answers the next queued answer; cancelled (empty) once the queue is empty.
  // whileOpen runs first, as long as a player leaves the dialog open.
  Result<std::string> folderDialog(const shell::FolderDialogOptions& options) override {
    if (whileOpen) whileOpen();
    std::lock_guard lock(mu_);
    dialogTitles.push_back(options.title);
    dialogDefaults.push_back(options.defaultDirectory);
    if (folderAnswers.empty()) return std::string();
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }
  Result<std::string> saveDialog(const shell::SaveDialogOptions& options) override {
    std::lock_guard lock(mu_);
    ++saveDialogs;
    saveOptions = options;
    return saveAnswer;
  }
  Status openURL(std::string_view) override { return {}; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mu_);
    events.push_back({std::string(event), payload});
    cv_.notify_all();
  }

  // Waits for an event whose status is `status` and returns its payload.
  nlohmann::json waitFor(const std::string& status) {
    std::unique_lock lock(mu_);
    nlohmann::json found;
    cv_.wait_for(lock, kPatience, [&] {
      for (const auto& [name, p] : events) {
        if (p.value("status", "") == status) {
          found = p;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<std::string> statuses() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& [name, p] : events) out.push_back(name + " " + p.value("status", ""));
    return out;
  }
  void clearEvents() {
    std::lock_guard lock(mu_);
    events.clear();
  }

  std::function<void()> whileOpen;
  std::deque<Result<std::string>> folderAnswers;
  std::vector<std::string> dialogTitles, dialogDefaults;
  Result<std::string> saveAnswer = std::string();
  shell::SaveDialogOptions saveOptions;
  int saveDialogs = 0;
  std::vector<std::pair<std::string, nlohmann::json>> events;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace ovk::test
