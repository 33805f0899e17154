#include "platform/console.h"

#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace ovk::platform {

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

namespace {

std::function<void()>& stopFunction() {
  static std::function<void()> fn;
  return fn;
}

// The handler runs on a thread the system makes for it; the stop itself runs
// on a thread of its own, as on POSIX, and the handler answers at once.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      static std::once_flag once;
      std::call_once(once, [] { std::thread(stopFunction()).detach(); });
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void onStopRequest(std::function<void()> stop) {
  stopFunction() = std::move(stop);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace ovk::platform
