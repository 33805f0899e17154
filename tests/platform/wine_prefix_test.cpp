/*
 * Checks two pieces of plain string logic over tables of cases: mapping a Unix path to the Wine
 * prefix and user folder it lies in, and reading the library paths from Steam's list. The inputs
 * are literal strings and no test creates a file, so the answers rest on the text alone. The two
 * tests share no state.
 */
#include <gtest/gtest.h>

#include "platform/posix/steam_libraries.h"
#include "platform/wine.h"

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
  // The two answers are checked apart because a path can have a prefix and yet no user:
  // "/home/a/.wine/drive_c/users" gives "/home/a/.wine" from prefixOf but nothing from placeOf.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(w::prefixOf(c.path), c.prefix);
    auto place = w::placeOf(c.path);
    EXPECT_EQ(place.has_value(), !c.user.empty());
    if (place) {
      EXPECT_EQ(place->prefix, c.prefix);
      EXPECT_EQ(place->user, c.user);
      // The folder is rebuilt from prefix and user, so oddities of the input are gone:
      // "/home/a/pfx//drive_c/./users/bob/../steamuser/x" gives
      // "/home/a/pfx/drive_c/users/steamuser".
      EXPECT_EQ(place->userFolder(), c.prefix + "/drive_c/users/" + c.user);
    }
  }
}

// Results are compared as ordered vectors, so libraries must come in the order of the list, and
// one named twice ("/mnt/a" and "/mnt/a/") must appear once, without its trailing slash.
TEST(SteamLibraries, TheListIsReadAsSteamWritesIt) {
  struct Case {
    const char* name;
    std::string vdf;
    std::vector<std::string> libraries;
  };
  const std::string lib =
      "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/a/.local/share/Steam\"\n"
      "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"271590\"\t\t\"95000000000\"\n\t\t}\n\t}\n"
      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n";
  std::string crlf;
  // Each "\n" becomes "\r\n" and other characters are copied. Both arms are std::string because
  // the conditional needs one common type.
  for (char c : lib) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<Case> cases = {
      {"as Steam writes it today", lib, {"/home/a/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"with a byte order mark and CR LF",
       "\xEF\xBB\xBF" + crlf,
       {"/home/a/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"escaped backslashes and quotes",
       "\"libraryfolders\" { \"0\" { \"path\" \"/m/odd\\\\name/\\\"q\\\"\" } }",
       {"/m/odd\\name/\"q\""}},
      {"older clients: numbered paths beside other values",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-42\"\n"
       "\t\"1\"\t\t\"/mnt/old\"\n}\n",
       {"/mnt/old"}},
      {"comments, bare words, a platform condition and a library named twice",
       "// written by Steam\nlibraryfolders\n{\n 0 { path /mnt/a [$LINUX] }\n 1 { \"path\" \"/mnt/a/\" }\n}\n",
       {"/mnt/a"}},
      {"relative and empty paths are no libraries",
       "\"libraryfolders\" { \"0\" { \"path\" \"steam\" } \"1\" { \"path\" \"\" } \"2\" { \"path\" \"//srv/x\" } }",
       {}},
      {"paths outside the list of libraries",
       "\"config\" { \"0\" { \"path\" \"/x\" } } \"libraryfolders\" { \"0\" { \"nested\" { \"path\" \"/y\" } } }",
       {}},
      {"cut off in a string: what came before stands",
       "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/a\" } \"1\" { \"path\" \"/mnt/b",
       {"/mnt/a"}},
      {"not a list at all", "{ } } \"path\" \"/x\"", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Broken input has no error result: it yields the libraries read up to that point, or an empty
    // vector.
    EXPECT_EQ(ovk::platform::steam::libraryFolders(c.vdf), c.libraries);
  }
}
