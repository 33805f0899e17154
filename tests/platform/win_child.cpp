// A small Windows program the Windows platform tests start: it prints, exits,
// sleeps or leaves a grandchild behind on request, and, copied under another
// name (FiveM.exe, explorer.exe), stands for that program.
//
//   win_child echo TEXT        TEXT on standard output, "stderr" on standard error
//   win_child exit N           exits with status N
//   win_child sleep MS         sleeps
//   win_child spawn-sleep MS   starts "sleep MS" as a child that inherits the
//                              output, prints its process id, exits at once
//   win_child args ...         each argument on a line of its own, UTF-8
//   win_child window FILE      "hidden" or "shown" (how its starter asked its
//                              first window to show) on standard output and
//                              into FILE
// With OVK_CHILD_RECORD set, whatever the mode, the arguments are first
// written to that file (UTF-8, one per line), as "args" prints them.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* w) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void writeAll(HANDLE h, const std::string& s) {
  DWORD n = 0;
  ::WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
}

std::string argLines(int argc, wchar_t** argv, int from) {
  std::string out;
  for (int i = from; i < argc; ++i) out += utf8(argv[i]) + "\n";
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return 100;
  wchar_t record[MAX_PATH];
  if (::GetEnvironmentVariableW(L"OVK_CHILD_RECORD", record, MAX_PATH) > 0) {
    // Written under a temporary name and renamed, so that a reader polling
    // for the file never sees half of it.
    std::wstring tmp = std::wstring(record) + L".part";
    HANDLE f = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      writeAll(f, argLines(argc, argv, 1));
      ::CloseHandle(f);
      ::MoveFileExW(tmp.c_str(), record, MOVEFILE_REPLACE_EXISTING);
    }
  }
  if (argc < 2) return 0;
  const std::wstring mode = argv[1];
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (mode == L"echo" && argc > 2) {
    writeAll(out, utf8(argv[2]) + "\n");
    writeAll(::GetStdHandle(STD_ERROR_HANDLE), "stderr\n");
    return 0;
  }
  if (mode == L"exit" && argc > 2) return _wtoi(argv[2]);
  if (mode == L"sleep" && argc > 2) {
    ::Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return 0;
  }
  if (mode == L"spawn-sleep" && argc > 2) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep " + argv[2];
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 101;
    writeAll(out, std::to_string(pi.dwProcessId) + "\n");
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return 0;
  }
  if (mode == L"window" && argc > 2) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ::GetStartupInfoW(&si);
    const bool hidden = (si.dwFlags & STARTF_USESHOWWINDOW) && si.wShowWindow == SW_HIDE;
    const std::string said = hidden ? "hidden\n" : "shown\n";
    writeAll(out, said);
    const std::wstring tmp = std::wstring(argv[2]) + L".part";
    HANDLE f = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 102;
    writeAll(f, said);
    ::CloseHandle(f);
    return ::MoveFileExW(tmp.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING) ? 0 : 103;
  }
  if (mode == L"args") {
    writeAll(out, argLines(argc, argv, 2));
    return 0;
  }
  return 0;
}
