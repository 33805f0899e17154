// What the host may ask of the window it lives in. The GTK shell (shell/gtk)
// and the WebView2 shell (shell/windows) implement it, the dev host a
// headless stand-in (tools/devhost). Every operation may be called from any
// thread.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ovk::shell {

// What a window's operation answers when it is asked for after the window
// has closed.
inline constexpr std::string_view kMsgWindowClosed = "Jendela launcher sudah ditutup";

struct FileFilter {
  std::string name;     // shown to the user, e.g. "ZIP"
  std::string pattern;  // e.g. "*.zip"
};

struct FolderDialogOptions {
  std::string title;
  std::string defaultDirectory;
};

struct SaveDialogOptions {
  std::string title;
  std::string defaultDirectory;
  std::string defaultFilename;
  std::vector<FileFilter> filters;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual void quit() = 0;
  virtual void minimize() = 0;
  virtual Result<std::string> clipboardRead() = 0;
  virtual Status clipboardWrite(std::string_view text) = 0;
  // The chosen path, or "" when the user cancelled.
  virtual Result<std::string> folderDialog(const FolderDialogOptions& options) = 0;
  virtual Result<std::string> saveDialog(const SaveDialogOptions& options) = 0;
  // Opens the address in the user's default browser.
  virtual Status openURL(std::string_view url) = 0;
  // Sends a named event with one JSON object to the page.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace ovk::shell
