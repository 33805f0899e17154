// Showing a folder, or a file selected in its folder, in the desktop's file
// manager, beside the other programs the platform starts.
#pragma once
#include <string_view>

#include "common/result.h"
#include "platform/process.h"

namespace ovk::platform {

// Opens the file manager on `path`; with select, the folder holding the file
// with the file selected. Never waits for the file manager's window; fails
// only when no file manager could be started. The path is taken as it is:
// callers guard it first.
Status showInFileManager(ProcessRunner& runner, std::string_view path, bool select);

}  // namespace ovk::platform
