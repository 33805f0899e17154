// Stands in for Windows PowerShell
// (%SystemRoot%\System32\WindowsPowerShell\v1.0\powershell.exe), which Wine
// ships as a stub. Takes the command line the launcher uses, `-NoProfile
// -NonInteractive -EncodedCommand <base64>`, decodes the script from base64
// of UTF-16LE, and records it as UTF-8 in the file OVK_POWERSHELL_RECORD
// names. Prints OVK_POWERSHELL_OUTPUT and exits with OVK_POWERSHELL_EXIT when
// that is set (a failing desktop), else prints nothing and exits 0. Any other
// command line: exit 2 with a message.
// clang-format off
#include <windows.h>  // before the headers that build on it
#include <shellapi.h>
#include <wincrypt.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring v(n, L'\0');
  v.resize(GetEnvironmentVariableW(name, v.data(), n));
  return v;
}

// The bytes of base64 text, read with CryptoAPI.
std::optional<std::string> fromBase64(const std::wstring& text) {
  DWORD n = 0;
  const auto len = static_cast<DWORD>(text.size());
  if (!CryptStringToBinaryW(text.c_str(), len, CRYPT_STRING_BASE64, nullptr, &n, nullptr, nullptr)) return std::nullopt;
  std::string out(n, '\0');
  if (!CryptStringToBinaryW(text.c_str(), len, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(out.data()), &n, nullptr,
                            nullptr)) {
    return std::nullopt;
  }
  out.resize(n);
  return out;
}

int usage(const char* why) {
  std::fprintf(stderr, "powershell stand-in: %s; expected -NoProfile -NonInteractive -EncodedCommand <base64>\r\n",
               why);
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 5) return usage("wrong number of arguments");
  if (_wcsicmp(argv[1], L"-NoProfile") != 0 || _wcsicmp(argv[2], L"-NonInteractive") != 0 ||
      _wcsicmp(argv[3], L"-EncodedCommand") != 0)
    return usage("unexpected options");
  auto bytes = fromBase64(argv[4]);
  if (!bytes || bytes->size() % 2 != 0) return usage("the command is not base64 of UTF-16LE");
  std::wstring script;
  for (std::size_t i = 0; i < bytes->size(); i += 2) {
    script += static_cast<wchar_t>(static_cast<unsigned char>((*bytes)[i]) | static_cast<unsigned char>((*bytes)[i + 1])
                                                                                 << 8);
  }
  LocalFree(argv);

  if (auto record = env(L"OVK_POWERSHELL_RECORD")) {
    HANDLE f = CreateFileW(record->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "powershell stand-in: cannot write the record (error %lu)\r\n", GetLastError());
      return 3;
    }
    std::string text = utf8(script);
    DWORD written = 0;
    BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    if (!ok || written != text.size()) return 3;
  }
  if (auto code = env(L"OVK_POWERSHELL_EXIT")) {
    if (auto out = env(L"OVK_POWERSHELL_OUTPUT")) std::fputs(utf8(*out).c_str(), stdout);
    return static_cast<int>(std::wcstol(code->c_str(), nullptr, 10));
  }
  return 0;
}
