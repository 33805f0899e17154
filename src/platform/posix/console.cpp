/*
 * Tells whether stderr is a terminal, and turns the first SIGTERM or SIGINT into one call of a
 * callback on a detached thread.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace ovk::platform {

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void onStopRequest(std::function<void()> stop) {
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  // New threads inherit this mask, so call this before starting others: a thread without it could
  // take the signal in place of sigwait.
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::thread([sigs, stop = std::move(stop)] {
    int sig = 0;
    sigwait(&sigs, &sig);
    stop();
  }).detach();
}

}  // namespace ovk::platform
