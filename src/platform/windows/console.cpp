#include "platform/console.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/winconsole.h"

namespace ovk::platform {

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

namespace {

static_assert(win::kCtrlC == CTRL_C_EVENT && win::kCtrlBreak == CTRL_BREAK_EVENT &&
              win::kConsoleClose == CTRL_CLOSE_EVENT && win::kLogoff == CTRL_LOGOFF_EVENT &&
              win::kShutdown == CTRL_SHUTDOWN_EVENT);

std::function<void()>& stopFunction() {
  static std::function<void()> fn;
  return fn;
}

// The handler runs on a thread the system makes for it; the stop itself runs
// on a thread of its own, as on POSIX. For a close, logoff or shutdown the
// handler then holds on (win::stopHoldFor): Windows ends the process the
// moment it answers, which would cut the stop short and leave a temporary
// file behind. The program's own end ends the wait.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (!win::isStopEvent(event)) return FALSE;
  static std::once_flag once;
  std::call_once(once, [] { std::thread(stopFunction()).detach(); });
  if (const auto hold = win::stopHoldFor(event); hold.count() > 0) ::Sleep(static_cast<DWORD>(hold.count()));
  return TRUE;
}

}  // namespace

void onStopRequest(std::function<void()> stop) {
  stopFunction() = std::move(stop);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace ovk::platform
