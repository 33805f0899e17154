// On Windows the known folders are the environment's own: the variables the
// system sets for every user session.
#include "platform/env.h"

#include "platform/windows/win32.h"

namespace ovk::platform {

std::string getEnv(std::string_view name) {
  // The wide block is the real one; the C runtime's narrow copy is in the
  // ANSI code page and misses what SetEnvironmentVariableW set later.
  std::wstring wname = win::toWide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return win::toUtf8(value);
    }
    value.assign(n, L'\0');
  }
}

std::string appDataDir() { return getEnv("APPDATA"); }
std::string localAppDataDir() { return getEnv("LOCALAPPDATA"); }
std::string userProfileDir() { return getEnv("USERPROFILE"); }

}  // namespace ovk::platform
