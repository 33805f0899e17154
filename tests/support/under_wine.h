// Whether this test program runs under Wine rather than Windows itself or
// Linux: a few facilities Wine leaves out (Schannel's own certificate check)
// can only be seen elsewhere.
#pragma once

#ifdef _WIN32
#include "win_support.h"
#endif

namespace ovk::test {

inline bool runningUnderWine() {
#ifdef _WIN32
  return wineVersion().has_value();
#else
  return false;
#endif
}

}  // namespace ovk::test
