/*
 * Sorts console events by number, keeping no state: which ask for a stop, and how long each delays
 * the answer.
 */
#include "platform/winconsole.h"

namespace ovk::platform::win {

bool isStopEvent(unsigned long event) {
  return event == kCtrlC || event == kCtrlBreak || event == kConsoleClose || event == kLogoff || event == kShutdown;
}

std::chrono::milliseconds stopHoldFor(unsigned long event) {
  if (event == kConsoleClose || event == kLogoff || event == kShutdown) return std::chrono::milliseconds(4500);
  // Numbers that are no stop event, such as 3, also get zero.
  return std::chrono::milliseconds(0);
}

}  // namespace ovk::platform::win
