#include "platform/winpath.h"

#include <gtest/gtest.h>

namespace w = ovk::platform::win;

TEST(WinPath, LocalAbsolute) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {
      {"C:\\Users\\a\\FiveM.app", true},
      {"c:/Users/a", true},
      {"C:\\", true},
      {"FiveM.app", false},           // relative
      {"C:FiveM.app", false},         // drive-relative
      {"\\Games\\FiveM.app", false},  // rooted without a drive
      {"\\\\server\\share\\FiveM.app", false},
      {"//server/share/FiveM.app", false},
      {"\\/server/share", false},
      {"\\\\?\\C:\\FiveM.app", false},  // device path
      {"\\\\.\\C:\\x", false},
      {"", false},
      {"C:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(w::isLocalAbsolute(c.path), c.absolute) << c.path;
}

TEST(WinPath, CleanAndParent) {
  struct Case {
    const char* in;
    const char* clean;
    const char* parent;
  } cases[] = {
      {"C:/Users//a/./b/", "C:\\Users\\a\\b", "C:\\Users\\a"},
      {"C:\\a\\..\\..\\b", "C:\\b", "C:\\"},
      {"C:\\", "C:\\", "C:\\"},
      {"C:\\x", "C:\\x", "C:\\"},
      {"a\\..\\..\\b", "..\\b", ".."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w::cleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(w::parentPath(c.in), c.parent) << c.in;
  }
}

TEST(WinPath, ReservedDeviceNames) {
  for (const char* name :
       {"CON", "con", "Prn", "AUX", "nul", "NUL.txt", "nul.tar.gz", "COM1", "com9.dat", "LPT1", "lpt9"}) {
    EXPECT_TRUE(w::isReservedDeviceName(name)) << name;
  }
  for (const char* name : {"", "COM0", "COM10", "LPT10", "CONSOLE", "nul_", "xnul", ".nul", "COM", "a.con"}) {
    EXPECT_FALSE(w::isReservedDeviceName(name)) << name;
  }
}
