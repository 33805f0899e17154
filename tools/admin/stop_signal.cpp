#include "stop_signal.h"

#include <csignal>

namespace ovk::admin {

namespace {

// The only thing a signal handler may portably touch.
volatile std::sig_atomic_t stopFlag = 0;

void onStopSignal(int) { stopFlag = 1; }

}  // namespace

void catchStopSignals() {
  std::signal(SIGTERM, onStopSignal);
  std::signal(SIGINT, onStopSignal);
}

bool stopRequested() { return stopFlag != 0; }

}  // namespace ovk::admin
