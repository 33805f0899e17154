#include "platform/posix/wine_prefix.h"

#include <gtest/gtest.h>

namespace w = ovk::platform::wine;

TEST(WinePrefix, PathsTellTheirPrefixAndUserFolder) {
  struct Case {
    const char* path;
    std::string prefix;  // of the drive the path lies in; "" for none
    std::string user;    // of the user folder it lies in; "" for none
  };
  const Case cases[] = {
      {"/home/a/.wine/drive_c/users/alice/AppData/Local/FiveM/FiveM.app", "/home/a/.wine", "alice"},
      {"/home/a/.wine/drive_c/users/alice", "/home/a/.wine", "alice"},
      {"/home/a/pfx//drive_c/./users/bob/../steamuser/x", "/home/a/pfx", "steamuser"},
      {"/home/a/.wine/drive_c/users", "/home/a/.wine", ""},
      {"/home/a/.wine/drive_c/Program Files/FiveM/FiveM.exe", "/home/a/.wine", ""},
      {"/home/a/.wine/drive_c", "/home/a/.wine", ""},
      // A prefix kept inside another prefix's drive owns what lies in it.
      {"/p/drive_c/users/a/q/drive_c/users/b/FiveM.app", "/p/drive_c/users/a/q", "b"},
      {"/opt/FiveM/FiveM.app", "", ""},
      {"/home/a/drive_cx/users/a", "", ""},
      {"/drive_c/users/a", "", ""},
      {"home/a/.wine/drive_c/users/alice", "", ""},
      {"//server/share/drive_c/users/alice", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(w::prefixOf(c.path), c.prefix);
    auto place = w::placeOf(c.path);
    EXPECT_EQ(place.has_value(), !c.user.empty());
    if (place) {
      EXPECT_EQ(place->prefix, c.prefix);
      EXPECT_EQ(place->user, c.user);
      EXPECT_EQ(place->userFolder(), c.prefix + "/drive_c/users/" + c.user);
    }
  }
}
