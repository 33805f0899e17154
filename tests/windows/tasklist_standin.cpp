// Stands in for %SystemRoot%\System32\tasklist.exe, which Wine ships as a stub
// printing nothing. Answers `tasklist /FO CSV /NH` the way Windows does: one
// line per process from the Toolhelp snapshot, every field quoted: image
// name, PID, session name, session number, memory usage ("12,345 K").
// Output is in the OEM code page, as the real program's is on a pipe.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring withThousands(unsigned long long n) {
  std::wstring digits = std::to_wstring(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += L',';
    out += digits[i];
  }
  return out;
}

std::wstring memoryOf(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return L"N/A";
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  BOOL ok = GetProcessMemoryInfo(h, &pmc, sizeof pmc);
  CloseHandle(h);
  return ok ? withThousands(pmc.WorkingSetSize / 1024) + L" K" : L"N/A";
}

void put(const std::wstring& line) {
  int n = WideCharToMultiByte(CP_OEMCP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, line.data(), static_cast<int>(line.size()), bytes.data(), n, nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool argsAre(int argc, wchar_t** argv) {
  if (argc != 4) return false;
  return _wcsicmp(argv[1], L"/FO") == 0 && _wcsicmp(argv[2], L"CSV") == 0 && _wcsicmp(argv[3], L"/NH") == 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || !argsAre(argc, argv)) {
    std::fputs("ERROR: this stand-in answers only \"tasklist /FO CSV /NH\".\r\n", stderr);
    return 1;
  }
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "ERROR: no process snapshot (error %lu).\r\n", GetLastError());
    return 1;
  }
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
    DWORD session = 0;
    ProcessIdToSessionId(e.th32ProcessID, &session);
    std::wstring line = L"\"" + std::wstring(e.szExeFile) + L"\",\"" + std::to_wstring(e.th32ProcessID) + L"\",\"" +
                        (session == 0 ? L"Services" : L"Console") + L"\",\"" + std::to_wstring(session) + L"\",\"" +
                        memoryOf(e.th32ProcessID) + L"\"\r\n";
    put(line);
  }
  CloseHandle(snap);
  LocalFree(argv);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
