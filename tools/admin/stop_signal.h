// A stop asked for from outside: SIGTERM from the service manager, SIGINT
// from Ctrl+C. Long-running verbs poll it between and during their rounds.
#pragma once

namespace ovk::admin {

// From now on SIGTERM and SIGINT set the stop flag instead of ending the
// process.
void catchStopSignals();
bool stopRequested();

}  // namespace ovk::admin
