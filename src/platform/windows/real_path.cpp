// The final path of an opened handle: the system resolves symbolic links and
// junctions on the way, as realpath does on POSIX.
#include "platform/real_path.h"

#include "platform/windows/win32.h"

namespace ovk::platform {

Result<std::string> realPath(std::string_view path) {
  win::UniqueHandle h(CreateFileW(win::widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    DWORD err = GetLastError();
    return Error(win::systemMessage(err),
                 err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ErrorKind::NotFound : ErrorKind::Generic);
  }
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return Error(win::systemMessage(GetLastError()));
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n);
  }
  // "\\?\C:\..." and "\\?\UNC\server\share\..." as the ordinary forms.
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) out = L"\\\\" + out.substr(8);
  else if (out.rfind(L"\\\\?\\", 0) == 0) out = out.substr(4);
  return win::toUtf8(out);
}

}  // namespace ovk::platform
