// The console's stop requests on Windows, as plain logic on every platform:
// Wine passes no console event to a program.
#include "platform/winconsole.h"

#include <gtest/gtest.h>

#include <chrono>

namespace w = ovk::platform::win;
using namespace std::chrono_literals;

TEST(WinConsole, CloseLogoffAndShutdownWaitForTheStop) {
  struct Case {
    unsigned long event;
    bool stop;
    bool holds;
    const char* what;
  } cases[] = {
      {0, true, false, "Ctrl+C: the program goes on and stops by itself"},
      {1, true, false, "Ctrl+Break"},
      {2, true, true, "the console closing: ended once the handler answers"},
      {5, true, true, "logoff"},
      {6, true, true, "shutdown"},
      {3, false, false, "not an event"},
      {7, false, false, "not an event"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w::isStopEvent(c.event), c.stop) << c.what;
    if (c.holds) {
      // Long enough for a round to be cut short and its temporary file
      // removed, short of the five seconds Windows gives.
      EXPECT_GE(w::stopHoldFor(c.event), 2s) << c.what;
      EXPECT_LT(w::stopHoldFor(c.event), 5s) << c.what;
    } else {
      EXPECT_EQ(w::stopHoldFor(c.event), 0ms) << c.what;
    }
  }
}
