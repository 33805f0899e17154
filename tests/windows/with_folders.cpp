// Runs a program with the user's folders the caller chose:
//   with_folders.exe PROGRAM.exe ARGS...
// Wine sets APPDATA, LOCALAPPDATA and USERPROFILE from the prefix's profile
// whatever the Unix environment says, so the tests that give every dev host a
// home of its own pass them as OVK_SET_APPDATA, OVK_SET_LOCALAPPDATA and
// OVK_SET_USERPROFILE, and this puts them back before the program starts.
// The program runs in a job that ends with this process: a test that stops
// this process stops the program, and nothing is left for wineserver to wait
// for. Standard handles are passed on; the exit code is the program's.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line after its first element, as written (quotes and all):
// the program's own arguments reach it unchanged. The first element follows
// the rule Windows uses for it: quoted to the next quote, or to white space.
const wchar_t* afterFirstElement(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

void takeFolder(const wchar_t* name) {
  std::wstring from = std::wstring(L"OVK_SET_") + name;
  DWORD n = GetEnvironmentVariableW(from.c_str(), nullptr, 0);
  if (n == 0) return;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(from.c_str(), value.data(), n);
  value.resize(n);
  SetEnvironmentVariableW(name, value.c_str());
  SetEnvironmentVariableW(from.c_str(), nullptr);
}

HANDLE inheritable(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

}  // namespace

int main() {
  std::wstring command = afterFirstElement(GetCommandLineW());
  if (command.empty()) {
    std::fputs("usage: with_folders PROGRAM ARGS...\r\n", stderr);
    return 2;
  }
  for (const wchar_t* name : {L"APPDATA", L"LOCALAPPDATA", L"USERPROFILE"}) takeFolder(name);

  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    std::fprintf(stderr, "with_folders: no job object (error %lu)\r\n", GetLastError());
    return 2;
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inheritable(STD_INPUT_HANDLE);
  si.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  si.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "with_folders: the program did not start (error %lu)\r\n", GetLastError());
    return 2;
  }
  if (!AssignProcessToJobObject(job, pi.hProcess)) {
    std::fprintf(stderr, "with_folders: the program is in no job (error %lu)\r\n", GetLastError());
    TerminateProcess(pi.hProcess, 2);
    return 2;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}
