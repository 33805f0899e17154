// The folder and save dialogs (IFileDialog), modal to the window; UI thread.
#pragma once
#include <string>

#include "common/result.h"
#include "platform/windows/win32.h"
#include "shell_api/shell.h"

namespace ovk::winshell {

// The chosen path, or "" when the player cancelled.
Result<std::string> pickFolder(HWND owner, const shell::FolderDialogOptions& options);
Result<std::string> pickSaveFile(HWND owner, const shell::SaveDialogOptions& options);

}  // namespace ovk::winshell
