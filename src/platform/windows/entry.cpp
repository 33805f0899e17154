#include "platform/entry.h"

#include "platform/windows/win32.h"
// After windows.h, which it builds on.
#include <shellapi.h>

namespace ovk::platform {

std::vector<std::string> enterProgram(int argc, char** argv) {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The narrow argv is in the ANSI code page, which cannot hold every name a
  // player's folders carry.
  int n = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(win::toUtf8(wide[i]));
  ::LocalFree(wide);
  return out;
}

}  // namespace ovk::platform
