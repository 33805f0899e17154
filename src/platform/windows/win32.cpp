/*
 * Converts text, paths, error numbers and handles between the UTF-8 and C runtime descriptors used
 * by callers and the forms Win32 takes. Conversions to UTF-16 go through decode, and those back
 * through toUtf8, which also carries the system's messages into sysError. Failures inside a
 * conversion yield an empty string rather than an error. The error helpers take the number as an
 * argument, so a caller must read it before another call overwrites it.
 */
#include "platform/windows/win32.h"

#include <io.h>

#include <cwctype>
#include <vector>

#include "platform/winpath.h"

namespace ovk::platform::win {

namespace {

// Below this length every wide call takes a path as it is; from here on a
// folder's path (which must leave room for an 8.3 name) may already fail.
constexpr std::size_t kClassicLimit = 248;

bool twoLeadingSeparators(std::string_view p) { return p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1]); }

// The first call only measures and the second fills. The length is passed explicitly, so n counts
// no terminator; the API rejects a length of zero, hence the early return.
std::wstring decode(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

}  // namespace

std::wstring toWide(std::string_view utf8) { return decode(CP_UTF8, utf8); }

std::string toUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string oemToUtf8(std::string_view oem) { return toUtf8(decode(CP_OEMCP, oem)); }

std::wstring widePath(std::string_view path) {
  if (path.empty()) return {};
  // Device and network forms ("\\?\", "\\.\", "\\server\share") are the
  // caller's own business; cleaning would take their leading pair apart.
  if (twoLeadingSeparators(path)) return toWide(path);
  std::wstring p = toWide(cleanPath(path));
  // The length is counted in UTF-16 units after cleaning; a shorter relative path stays relative.
  if (p.size() < kClassicLimit) return p;
  // Asked with no buffer, the call returns a size that includes the terminator; the second call
  // returns the length without it. A result that does not fit, as when the current directory
  // changed in between, falls back to the cleaned path.
  DWORD n = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return p;
  full.resize(n);
  // "\\server\share\a" becomes "\\?\UNC\server\share\a", and "C:\a" becomes "\\?\C:\a".
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string systemMessage(unsigned long err) {
  wchar_t* buf = nullptr;
  DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // The system allocates buf, so the text is copied out before LocalFree releases it.
  std::wstring text = n > 0 && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) ::LocalFree(buf);
  while (!text.empty() && (std::iswspace(text.back()) || text.back() == L'.')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(err);
  return toUtf8(text);
}

namespace {

using LastNtStatus = LONG(NTAPI*)();
// Looked up once at start, so that the look-up never stands between a failed
// call and the question about it.
const LastNtStatus lastNtStatus = reinterpret_cast<LastNtStatus>(
    reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
constexpr unsigned long kStatusDeletePending = 0xC0000056UL;

}  // namespace

bool deletePending(unsigned long err) {
  if (err == ERROR_DELETE_PENDING) return true;
  // The NTSTATUS belongs to the calling thread and is asked for only on "access denied"; if the
  // look-up found no function, that case answers false.
  return err == ERROR_ACCESS_DENIED && lastNtStatus &&
         static_cast<unsigned long>(lastNtStatus()) == kStatusDeletePending;
}

Error sysError(std::string_view op, std::string_view path, unsigned long err) {
  std::string msg(op);
  msg += ' ';
  msg.append(path);
  msg += ": ";
  msg += systemMessage(err);
  const bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_DRIVE;
  return Error(std::move(msg), missing ? ErrorKind::NotFound : ErrorKind::Generic);
}

// On success the descriptor owns h: close it through the C runtime, not with CloseHandle.
int adoptHandle(HANDLE h) {
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

// The descriptor keeps ownership, so the caller must not close the result.
HANDLE handleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace ovk::platform::win
