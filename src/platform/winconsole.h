// How the console's requests to end a Windows program are answered, as plain
// logic so that the rule is tested on every platform (Wine passes no console
// event to a program; the Windows layer's handler follows it).
#pragma once
#include <chrono>

namespace ovk::platform::win {

// The console's events (wincon.h's CTRL_*_EVENT values).
inline constexpr unsigned long kCtrlC = 0;
inline constexpr unsigned long kCtrlBreak = 1;
inline constexpr unsigned long kConsoleClose = 2;
inline constexpr unsigned long kLogoff = 5;
inline constexpr unsigned long kShutdown = 6;

// Whether the event asks the program to stop.
bool isStopEvent(unsigned long event);

// How long the handler holds on before it answers. After Ctrl+C or
// Ctrl+Break the program goes on by itself: at once. After a close, logoff
// or shutdown Windows ends the program as soon as the handler answers, and
// gives it about five seconds at most: the handler holds on for a little
// less, while the program stops (its temporary files removed) and ends,
// which ends the wait with it.
std::chrono::milliseconds stopHoldFor(unsigned long event);

}  // namespace ovk::platform::win
