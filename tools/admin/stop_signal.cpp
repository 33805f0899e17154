#include "stop_signal.h"

#include <atomic>

#include "platform/console.h"

namespace ovk::admin {

namespace {

std::atomic<bool> stopFlag{false};

}  // namespace

// Through the platform's console seam rather than ISO C signals: on Windows
// those cover Ctrl+C alone, and Ctrl+Break, the console closing, a logoff or
// a shutdown ended the publisher wherever it was.
void catchStopSignals() {
  platform::onStopRequest([] { stopFlag = true; });
}

bool stopRequested() { return stopFlag.load(); }

}  // namespace ovk::admin
