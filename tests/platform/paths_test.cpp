/*
 * Checks path handling as text alone: the tests create none of the folders they name. The _WIN32
 * switch compiles one half, because the same functions follow the syntax of the platform they are
 * built for, so a change to them is only covered by running both builds.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace p = ovk::platform;

#ifndef _WIN32

TEST(PosixPath, LocalAbsolute) {
  EXPECT_TRUE(p::isLocalAbsolute("/home/a"));
  EXPECT_TRUE(p::isLocalAbsolute("/"));
  EXPECT_FALSE(p::isLocalAbsolute("home/a"));
  // Being rooted is not enough: two leading slashes are the form of a network share.
  EXPECT_FALSE(p::isLocalAbsolute("//server/share"));
  EXPECT_FALSE(p::isLocalAbsolute(""));
}

TEST(PosixPath, CleanJoinParentBase) {
  EXPECT_EQ(p::cleanPath("/a//b/./c/../d/"), "/a/b/d");
  // ".." at the root has nothing to take back and is dropped.
  EXPECT_EQ(p::cleanPath("/../x"), "/x");
  EXPECT_EQ(p::cleanPath(""), ".");
  EXPECT_EQ(p::joinPath("/a", "b", "c.json"), "/a/b/c.json");
  // An empty first part adds no separator, or the relative result would become absolute.
  EXPECT_EQ(p::joinPath("", "OrvanelLauncher", "WebView2"), "OrvanelLauncher/WebView2");
  EXPECT_EQ(p::parentPath("/a/b"), "/a");
  EXPECT_EQ(p::parentPath("/a"), "/");
  // The root is its own parent, so a loop walking up must stop once the path no longer changes.
  EXPECT_EQ(p::parentPath("/"), "/");
  EXPECT_EQ(p::baseName("/a/b.txt"), "b.txt");
}

#else

// The running platform's syntax on Windows: drive letters, "\" as the
// separator, either slash accepted on the way in.
TEST(WindowsPath, LocalAbsolute) {
  EXPECT_TRUE(p::isLocalAbsolute("C:\\Users\\a"));
  EXPECT_TRUE(p::isLocalAbsolute("c:/games"));
  // Without a slash after the colon, the path depends on that drive's current folder.
  EXPECT_FALSE(p::isLocalAbsolute("C:games"));
  EXPECT_FALSE(p::isLocalAbsolute("\\Games"));
  EXPECT_FALSE(p::isLocalAbsolute("\\\\server\\share"));
  EXPECT_FALSE(p::isLocalAbsolute("//?/C:/x"));
  EXPECT_FALSE(p::isLocalAbsolute(""));
}

TEST(WindowsPath, CleanJoinParentBase) {
  EXPECT_EQ(p::kSeparator, '\\');
  EXPECT_EQ(p::cleanPath("C:/a//b/./c/../d/"), "C:\\a\\b\\d");
  EXPECT_EQ(p::cleanPath("C:\\..\\x"), "C:\\x");
  EXPECT_EQ(p::cleanPath(""), ".");
  EXPECT_EQ(p::joinPath("C:\\a", "b", "c.json"), "C:\\a\\b\\c.json");
  EXPECT_EQ(p::joinPath("C:\\Users\\x", "AppData/Local"), "C:\\Users\\x\\AppData\\Local");
  EXPECT_EQ(p::joinPath("", "OrvanelLauncher", "WebView2"), "OrvanelLauncher\\WebView2");
  // The join also cleans: ".." takes FiveM.app away again.
  EXPECT_EQ(p::joinPath("C:\\FiveM\\FiveM.app", "..", "FiveM.exe"), "C:\\FiveM\\FiveM.exe");
  EXPECT_EQ(p::parentPath("C:\\a\\b"), "C:\\a");
  // The root keeps its backslash, since "C:" alone means something else.
  EXPECT_EQ(p::parentPath("C:\\a"), "C:\\");
  EXPECT_EQ(p::parentPath("C:\\"), "C:\\");
  EXPECT_EQ(p::baseName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(p::baseName("C:\\"), "");
  EXPECT_EQ(p::baseName("C:"), "");
  // A share keeps its volume: the temporary file beside a document on a
  // share is written on that share.
  EXPECT_EQ(p::joinPath(p::parentPath("\\\\nas\\www\\data\\server.json"), "server.json.tmp"),
            "\\\\nas\\www\\data\\server.json.tmp");
  EXPECT_EQ(p::joinPath("\\\\nas\\roaming", "OrvanelLauncher", "settings.json"),
            "\\\\nas\\roaming\\OrvanelLauncher\\settings.json");
  // The first ".." removes Games; the second meets the volume and is dropped.
  EXPECT_EQ(p::joinPath("\\\\?\\C:\\Games", "..", "..", "x"), "\\\\?\\C:\\x");
  EXPECT_EQ(p::baseName("\\\\nas\\www\\data"), "data");
  // Server and share together are the volume, which leaves no name.
  EXPECT_EQ(p::baseName("\\\\nas\\www"), "");
}

#endif
