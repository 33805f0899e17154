#include "shell/windows/single_instance.h"

namespace ovk::winshell {

namespace {

// Lets the running launcher take the foreground and asks its window to show
// itself; false when there is no window of the launcher's class (or it went
// before the message could be posted).
bool presentRunningWindow() {
  HWND running = ::FindWindowW(kWindowClass, nullptr);
  if (!running) return false;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(running, &pid);
  // Windows gives the foreground only to a process the one holding it allows.
  if (pid) ::AllowSetForegroundWindow(pid);
  return ::PostMessageW(running, kPresentMessage, 0, 0) != 0;
}

constexpr DWORD kSliceMs = 100;

}  // namespace

std::wstring instanceName(const std::string& appId) { return L"Local\\" + platform::win::toWide(appId); }

SingleInstance::SingleInstance(const std::string& appId) {
  name_.reset(::CreateMutexW(nullptr, TRUE, instanceName(appId).c_str()));
  // Existing already, the mutex is not ours: the handle stays to wait on it.
  // A name that cannot be had at all (another object of that name, denied
  // access) counts as taken: two launchers must never run side by side.
  owned_ = name_ && ::GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::Turn SingleInstance::awaitTurn(std::chrono::milliseconds limit, const std::function<void()>& waiting) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool announced = false;
  for (;;) {
    if (presentRunningWindow()) return Turn::handedOver;
    if (name_) {
      // A launcher that crashed holding it leaves it abandoned: it is gone.
      const DWORD r = ::WaitForSingleObject(name_.get(), kSliceMs);
      if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
        owned_ = true;
        return Turn::first;
      }
    } else {
      ::Sleep(kSliceMs);
    }
    if (!announced && waiting) waiting();
    announced = true;
    if (std::chrono::steady_clock::now() >= deadline) return Turn::stillTaken;
  }
}

void SingleInstance::release() {
  if (owned_) ::ReleaseMutex(name_.get());
  owned_ = false;
  name_.reset();
}

}  // namespace ovk::winshell
