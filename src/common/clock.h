// The clock seam: every service reads time through one of these, so that tests
// can move time by hand. The wall clock names things (backup folders, pauses
// stored across starts); the monotonic clock measures intervals.
#pragma once
#include <chrono>
#include <functional>

namespace ovk {

using WallClock = std::function<std::chrono::system_clock::time_point()>;
// A reading of a clock that never goes back; only differences mean anything.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;

inline WallClock systemWallClock() {
  return [] { return std::chrono::system_clock::now(); };
}

inline MonotonicClock steadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
}

}  // namespace ovk
