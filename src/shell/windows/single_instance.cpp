#include "shell/windows/single_instance.h"

namespace ovk::winshell {

std::wstring instanceName(const std::string& appId) { return L"Local\\" + platform::win::toWide(appId); }

SingleInstance::SingleInstance(const std::string& appId) {
  name_.reset(::CreateMutexW(nullptr, FALSE, instanceName(appId).c_str()));
  const DWORD err = ::GetLastError();
  // A name that cannot be had at all (another object of that name, denied
  // access) counts as taken: two launchers must never run side by side.
  first_ = name_ && err != ERROR_ALREADY_EXISTS;
  if (!first_) name_.reset();
}

bool SingleInstance::handOver() const {
  for (int tries = 0; tries < 100; ++tries) {
    if (HWND running = ::FindWindowW(kWindowClass, nullptr)) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(running, &pid);
      // Windows gives the foreground only to a process the one holding it allows.
      if (pid) ::AllowSetForegroundWindow(pid);
      return ::PostMessageW(running, kPresentMessage, 0, 0) != 0;
    }
    ::Sleep(100);
  }
  return false;
}

}  // namespace ovk::winshell
