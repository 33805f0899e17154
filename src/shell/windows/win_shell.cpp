/*
 * Carries each window operation over to the UI thread through the queue. quit and minimize are
 * posted and forgotten, while the others block the caller until the task has run or been dropped,
 * so they must not be called on the UI thread, which would wait for itself. emit bypasses the
 * queue and hands its message to the bridge.
 */
#include "shell/windows/win_shell.h"

#include <shellapi.h>

#include "common/text.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/dialogs.h"

namespace ovk::winshell {

namespace {
template <typename T>
Result<T> orClosed(std::optional<Result<T>> r) {
  if (!r) return Error(shell::kMsgWindowClosed);
  return std::move(*r);
}
}  // namespace

void WinShell::quit() {
  // The result of post is ignored: once the loop has ended there is nothing left to close.
  ui_.post([this] {
    if (window_ && close_) close_();
  });
}

void WinShell::minimize() {
  ui_.post([this] {
    if (window_) ::ShowWindow(window_, SW_MINIMIZE);
  });
}

Result<std::string> WinShell::clipboardRead() {
  return orClosed(ui_.ask<Result<std::string>>([this]() -> Result<std::string> {
    if (!window_) return Error(shell::kMsgWindowClosed);
    return readClipboardText(window_);
  }));
}

Status WinShell::clipboardWrite(std::string_view text) {
  return orClosed(ui_.ask<Status>([this, copy = std::string(text)]() -> Status {
    if (!window_) return Error(shell::kMsgWindowClosed);
    return writeClipboardText(window_, copy);
  }));
}

Result<std::string> WinShell::folderDialog(const shell::FolderDialogOptions& options) {
  return orClosed(ui_.ask<Result<std::string>>([this, options]() -> Result<std::string> {
    if (!window_) return Error(shell::kMsgWindowClosed);
    return pickFolder(window_, options);
  }));
}

Result<std::string> WinShell::saveDialog(const shell::SaveDialogOptions& options) {
  return orClosed(ui_.ask<Result<std::string>>([this, options]() -> Result<std::string> {
    if (!window_) return Error(shell::kMsgWindowClosed);
    return pickSaveFile(window_, options);
  }));
}

Status WinShell::openURL(std::string_view url) {
  // ShellExecuteW wants an apartment: the UI thread's.
  return orClosed(ui_.ask<Status>([copy = std::string(url)]() -> Status { return openInBrowser(copy); }));
}

void WinShell::emit(std::string_view event, const nlohmann::json& payload) {
  nlohmann::json message = {{"event", std::string(event)}, {"payload", payload}};
  // Compact JSON; the replace handler turns invalid UTF-8 into U+FFFD where dump would otherwise
  // throw.
  bridge_.postToPage(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Status openInBrowser(std::string_view url) {
  // Only web addresses leave for the browser: a file, a share or another
  // program's scheme would be started by ShellExecute as it stands.
  if (url.size() < 8 || !equalsIgnoringCase(url.substr(0, 8), "https://") ||
      url.find_first_of(" \t\r\n\"") != std::string_view::npos) {
    return Error("Hanya alamat https yang dapat dibuka");
  }
  const std::wstring wide = platform::win::toWide(url);
  auto done =
      reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle: above 32 is success, anything else
  // failure.
  if (done <= 32) return platform::win::lastError("ShellExecuteW", std::string(url));
  return okStatus();
}

}  // namespace ovk::winshell
