// The Shell the host uses, for the Win32 window with its WebView2. Every
// operation may be called from any thread; the work runs on the UI thread,
// and operations with an answer wait for it.
#pragma once
#include <functional>

#include "platform/windows/win32.h"
#include "shell/windows/bridge.h"
#include "shell/windows/ui_queue.h"
#include "shell_api/shell.h"

namespace ovk::winshell {

class WinShell final : public shell::Shell {
 public:
  WinShell(UiQueue& ui, Bridge& bridge) : ui_(ui), bridge_(bridge) {}

  // UI thread: the window the operations act on (null once it has gone),
  // and what quitting does.
  void attach(HWND window, std::function<void()> close) {
    window_ = window;
    close_ = std::move(close);
  }
  void detach() { window_ = nullptr; }

  void quit() override;
  void minimize() override;
  Result<std::string> clipboardRead() override;
  Status clipboardWrite(std::string_view text) override;
  Result<std::string> folderDialog(const shell::FolderDialogOptions& options) override;
  Result<std::string> saveDialog(const shell::SaveDialogOptions& options) override;
  Status openURL(std::string_view url) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;

 private:
  UiQueue& ui_;
  Bridge& bridge_;
  HWND window_ = nullptr;  // UI thread only
  std::function<void()> close_;
};

// Opens an https address in the default browser; anything else is refused.
Status openInBrowser(std::string_view url);

}  // namespace ovk::winshell
