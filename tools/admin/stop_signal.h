// A stop asked for from outside: SIGTERM from the service manager, SIGINT
// from Ctrl+C; on Windows Ctrl+C, Ctrl+Break or the console closing.
// Long-running verbs poll it between and during their rounds.
#pragma once

namespace ovk::admin {

// From now on those requests set the stop flag instead of ending the
// process. Call it before any other thread starts (platform/console.h).
void catchStopSignals();
bool stopRequested();

}  // namespace ovk::admin
