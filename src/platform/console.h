// How a command-line program meets its console: whether standard error is a
// terminal (progress lines are drawn only there), and the system's request to
// end the program (SIGTERM or SIGINT on POSIX; Ctrl+C, Ctrl+Break or the
// console closing on Windows).
#pragma once
#include <functional>

namespace ovk::platform {

bool stderrIsTerminal();

// Calls `stop` (once, on a thread of its own) when the program is asked to
// end. Call it before starting any other thread: on POSIX the signals are
// blocked for every thread that follows and taken by one waiting thread. A
// write to a closed socket or pipe never ends the program either.
void onStopRequest(std::function<void()> stop);

}  // namespace ovk::platform
