// Something in a folder that opens like a file but is none, as a player's
// machine can have where a file should be: a named pipe on Linux; on Windows
// a reserved device name, which the system opens as the device whatever
// folder it is written in.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace ovk::test {

inline std::string notAFileIn(const std::string& dir, const std::string& name = "pipe") {
#ifdef _WIN32
  (void)name;
  return platform::joinPath(dir, "NUL");
#else
  const std::string path = platform::joinPath(dir, name);
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  return path;
#endif
}

}  // namespace ovk::test
