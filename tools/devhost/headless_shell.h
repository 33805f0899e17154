// A Shell without a window: it records what the host asked of it, answers
// dialogs from queued answers, and hands events to the SSE stream.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "shell_api/shell.h"

namespace ovk::devhost {

class HeadlessShell final : public shell::Shell {
 public:
  explicit HeadlessShell(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {}

  void quit() override;
  void minimize() override;
  Result<std::string> clipboardRead() override;
  Status clipboardWrite(std::string_view text) override;
  Result<std::string> folderDialog(const shell::FolderDialogOptions& options) override;
  Result<std::string> saveDialog(const shell::SaveDialogOptions& options) override;
  Status openURL(std::string_view url) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;

  // Queues the answer of the next dialog of this kind ("folder" or "save").
  void queueDialog(const std::string& kind, const std::string& path);
  nlohmann::json effects() const;

  // Events since `seq` (exclusive); waits up to the timeout for a new one.
  struct Event {
    std::uint64_t seq;
    std::string name;
    std::string data;
  };
  std::vector<Event> eventsAfter(std::uint64_t seq, std::chrono::milliseconds wait);
  std::uint64_t lastSeq() const;
  void wakeAll();

 private:
  void record(nlohmann::json effect);
  std::string takeDialog(const std::string& kind);

  std::function<void()> onQuit_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string clipboard_;
  std::map<std::string, std::deque<std::string>> dialogs_;
  nlohmann::json effects_ = nlohmann::json::array();
  std::deque<Event> events_;
  std::uint64_t seq_ = 0;
};

}  // namespace ovk::devhost
