// Clipboard text (CF_UNICODETEXT), UI thread: the window owns what it writes.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/windows/win32.h"

namespace ovk::winshell {

Result<std::string> readClipboardText(HWND owner);
Status writeClipboardText(HWND owner, std::string_view text);

}  // namespace ovk::winshell
