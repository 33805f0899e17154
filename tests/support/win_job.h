// Windows: a child of a test started in a job of its own (job objects are
// Windows' only way to take a program's own children down with it).
#pragma once
#include <string>

#include "common/result.h"
#include "platform/windows/win32.h"

namespace ovk::test {

// A child started in a job of its own that ends it once the job's last
// handle closes, this process's end included, so a test that dies leaves no
// child behind: started suspended, and resumed once it is in the job. The
// error names the step that failed.
struct JobChild {
  platform::win::UniqueHandle process;
  platform::win::UniqueHandle job;
  DWORD id = 0;
};
inline Result<JobChild> startInOwnJob(const std::wstring& application, std::wstring commandLine, DWORD flags, void* env,
                                      STARTUPINFOW* startup, UINT killedCode) {
  auto failed = [](const std::string& what) {
    return Error(what + ": " + platform::win::systemMessage(::GetLastError()));
  };
  JobChild child;
  child.job.reset(::CreateJobObjectW(nullptr, nullptr));
  if (!child.job) return failed("job");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(child.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return failed("job limits");
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags | CREATE_SUSPENDED, env,
                        nullptr, startup, &pi)) {
    return failed("start " + platform::win::toUtf8(application));
  }
  child.process.reset(pi.hProcess);
  child.id = pi.dwProcessId;
  platform::win::UniqueHandle thread(pi.hThread);
  if (!::AssignProcessToJobObject(child.job.get(), pi.hProcess)) {
    auto e = failed("job");
    ::TerminateProcess(pi.hProcess, killedCode);
    return e;
  }
  ::ResumeThread(pi.hThread);
  return child;
}

// Waits for the process to end, killed first (with killedCode) when `kill`
// says so and it still runs: its exit code, and whether our kill ended it.
struct JobEnd {
  bool killed = false;
  DWORD code = 0;
};
inline JobEnd waitForEnd(HANDLE process, bool kill, UINT killedCode) {
  bool killed = false;
  if (kill && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) killed = ::TerminateProcess(process, killedCode);
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return {killed && code == killedCode, code};
}

}  // namespace ovk::test
