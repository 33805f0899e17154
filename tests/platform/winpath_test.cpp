/*
 * Checks the Windows path rules as pure string functions: which paths are local and absolute, how
 * a path is cleaned and its parent found, where the volume ends, and which names belong to
 * devices. Each test runs a table of literals through the functions and touches no file system.
 * The volume is the common thread, since it marks the part that cleaning and climbing must leave
 * standing.
 */
#include "platform/winpath.h"

#include <gtest/gtest.h>

namespace w = ovk::platform::win;

// True takes a drive letter, a colon and a separator together: "C:" lacks the last and "\Games"
// the first two. Shares and device paths are refused even though they are absolute, because they
// are not plain local drives.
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
      // A share or device volume stays whole, and ".." never climbs out of it.
      {"\\\\nas\\www\\data\\server.json", "\\\\nas\\www\\data\\server.json", "\\\\nas\\www\\data"},
      {"//nas/www/data/", "\\\\nas\\www\\data", "\\\\nas\\www\\"},
      {"\\\\nas\\www", "\\\\nas\\www\\", "\\\\nas\\www\\"},
      {"\\\\nas\\www\\..\\..\\x", "\\\\nas\\www\\x", "\\\\nas\\www\\"},
      {"\\\\?\\C:\\Games\\FiveM.app", "\\\\?\\C:\\Games\\FiveM.app", "\\\\?\\C:\\Games"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x", "\\\\?\\C:\\"},
      {"\\\\?\\UNC\\nas\\www\\a\\b", "\\\\?\\UNC\\nas\\www\\a\\b", "\\\\?\\UNC\\nas\\www\\a"},
      {"\\\\?\\unc\\nas\\www\\a", "\\\\?\\unc\\nas\\www\\a", "\\\\?\\unc\\nas\\www\\"},
      {"\\\\.\\pipe\\ovk-run", "\\\\.\\pipe\\ovk-run", "\\\\.\\pipe\\"},
      {"\\Games\\x", "\\Games\\x", "\\Games"},
      {"\\x", "\\x", "\\"},
      {"C:x\\y", "C:x\\y", "C:x"},
      {"C:x", "C:x", "C:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w::cleanPath(c.in), c.clean) << c.in;
    // The parent is taken from the raw input, so it must clean as well: "//nas/www/data/" gives
    // "\\nas\www\". A root is its own parent, so a loop that climbs must stop when the path no
    // longer changes.
    EXPECT_EQ(w::parentPath(c.in), c.parent) << c.in;
  }
}

TEST(WinPath, Volume) {
  struct Case {
    const char* in;
    const char* volume;
    const char* rest;
  } cases[] = {
      {"C:\\x", "C:", "\\x"},
      {"c:x", "c:", "x"},
      {"\\x", "", "\\x"},
      {"x\\y", "", "x\\y"},
      {"\\\\nas\\www\\a", "\\\\nas\\www", "\\a"},
      {"/\\nas//www", "\\\\nas\\www", ""},
      {"\\\\nas", "\\\\nas", ""},
      {"\\\\?\\C:\\a", "\\\\?\\C:", "\\a"},
      {"\\\\?\\UNC\\nas\\www\\a", "\\\\?\\UNC\\nas\\www", "\\a"},
      {"\\\\.\\C:", "\\\\.\\C:", ""},
  };
  for (const auto& c : cases) {
    // Separators are unified within the volume, and doubled ones collapse: "/\nas//www" gives
    // "\\nas\www" with an empty rest. The drive letter keeps its case.
    auto v = w::splitVolume(c.in);
    EXPECT_EQ(v.volume, c.volume) << c.in;
    EXPECT_EQ(v.rest, c.rest) << c.in;
  }
}

TEST(WinPath, ReservedDeviceNames) {
  // The name counts up to its first dot, so "nul.tar.gz" is reserved. The superscripts are written
  // as UTF-8 bytes, such as C2 B9 for one.
  for (const char* name :
       {"CON", "con", "Prn", "AUX", "nul", "NUL.txt", "nul.tar.gz", "COM1", "com9.dat", "LPT1", "lpt9",
        // Spaces before the extension are dropped, and so are those at the end.
        "CON .txt", "AUX  .log", "nul ", "PRN   ",
        // Superscript one, two and three are digits to Windows here.
        "COM\xC2\xB9", "LPT\xC2\xB2", "COM\xC2\xB3", "com\xC2\xB2.txt", "LPT\xC2\xB3 .log"}) {
    EXPECT_TRUE(w::isReservedDeviceName(name)) << name;
  }
  // Near misses: a device name as the extension, a leading space, a number outside 1 to 9, a
  // superscript four, and a two-byte character cut after its first byte.
  for (const char* name :
       {"", "COM0", "COM10", "LPT10", "CONSOLE", "nul_", "xnul", ".nul", "COM", "a.con", " CON", "C ON", "COM 1",
        "COM\xC2\xB4", "COM\xC2\xB9\xC2\xB9", "COM\xC2", "LPT\xE2\x81\xB4", "COM1x"}) {
    EXPECT_FALSE(w::isReservedDeviceName(name)) << name;
  }
}
