/*
 * Keeps in memory what a desktop shell would do: operations go to an effects log, events to a
 * bounded, numbered queue, and dialogs are answered from queues filled beforehand. mu_ guards all
 * of it and is not recursive, so the helpers that lock it are called only while it is free.
 */
#include "headless_shell.h"

namespace ovk::devhost {

void HeadlessShell::record(nlohmann::json effect) {
  std::lock_guard lock(mu_);
  effects_.push_back(std::move(effect));
}

void HeadlessShell::quit() {
  record({{"op", "quit"}});
  // Called after record has released mu_, so the callback may use the shell again.
  onQuit_();
}

void HeadlessShell::minimize() { record({{"op", "minimize"}}); }

Result<std::string> HeadlessShell::clipboardRead() {
  std::lock_guard lock(mu_);
  return clipboard_;
}

Status HeadlessShell::clipboardWrite(std::string_view text) {
  std::lock_guard lock(mu_);
  clipboard_ = std::string(text);
  // Appended directly because record would lock mu_ a second time.
  effects_.push_back({{"op", "clipboardWrite"}, {"text", clipboard_}});
  return {};
}

std::string HeadlessShell::takeDialog(const std::string& kind) {
  std::lock_guard lock(mu_);
  auto& q = dialogs_[kind];
  // With nothing queued the dialog's answer is an empty path.
  if (q.empty()) return {};
  std::string path = q.front();
  q.pop_front();
  return path;
}

Result<std::string> HeadlessShell::folderDialog(const shell::FolderDialogOptions& o) {
  std::string answer = takeDialog("folder");
  record({{"op", "folderDialog"}, {"title", o.title}, {"defaultDirectory", o.defaultDirectory}, {"answer", answer}});
  return answer;
}

Result<std::string> HeadlessShell::saveDialog(const shell::SaveDialogOptions& o) {
  std::string answer = takeDialog("save");
  nlohmann::json filters = nlohmann::json::array();
  for (const auto& f : o.filters) filters.push_back({{"name", f.name}, {"pattern", f.pattern}});
  record({{"op", "saveDialog"},
          {"title", o.title},
          {"defaultDirectory", o.defaultDirectory},
          {"defaultFilename", o.defaultFilename},
          {"filters", filters},
          {"answer", answer}});
  return answer;
}

Status HeadlessShell::openURL(std::string_view url) {
  record({{"op", "openURL"}, {"url", std::string(url)}});
  return {};
}

void HeadlessShell::emit(std::string_view event, const nlohmann::json& payload) {
  {
    std::lock_guard lock(mu_);
    events_.push_back({++seq_, std::string(event), payload.dump()});
    // After 1001 events, numbers 2 to 1001 remain, so a reader that far behind misses the oldest.
    if (events_.size() > 1000) events_.pop_front();
  }
  cv_.notify_all();
}

void HeadlessShell::queueDialog(const std::string& kind, const std::string& path) {
  std::lock_guard lock(mu_);
  dialogs_[kind].push_back(path);
}

nlohmann::json HeadlessShell::effects() const {
  std::lock_guard lock(mu_);
  return effects_;
}

std::uint64_t HeadlessShell::lastSeq() const {
  std::lock_guard lock(mu_);
  return seq_;
}

std::vector<HeadlessShell::Event> HeadlessShell::eventsAfter(std::uint64_t seq, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  // Returns at once if newer events exist; a timeout gives an empty list.
  cv_.wait_for(lock, wait, [&] { return seq_ > seq; });
  std::vector<Event> out;
  for (const auto& e : events_) {
    if (e.seq > seq) out.push_back(e);
  }
  return out;
}

void HeadlessShell::wakeAll() { cv_.notify_all(); }

}  // namespace ovk::devhost
