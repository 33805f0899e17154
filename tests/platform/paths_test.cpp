#include "platform/paths.h"

#include <gtest/gtest.h>

namespace p = ovk::platform;

TEST(PosixPath, LocalAbsolute) {
  EXPECT_TRUE(p::isLocalAbsolute("/home/a"));
  EXPECT_TRUE(p::isLocalAbsolute("/"));
  EXPECT_FALSE(p::isLocalAbsolute("home/a"));
  EXPECT_FALSE(p::isLocalAbsolute("//server/share"));
  EXPECT_FALSE(p::isLocalAbsolute(""));
}

TEST(PosixPath, CleanJoinParentBase) {
  EXPECT_EQ(p::cleanPath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(p::cleanPath("/../x"), "/x");
  EXPECT_EQ(p::cleanPath(""), ".");
  EXPECT_EQ(p::joinPath("/a", "b", "c.json"), "/a/b/c.json");
  EXPECT_EQ(p::joinPath("", "OrvanelLauncher", "WebView2"), "OrvanelLauncher/WebView2");
  EXPECT_EQ(p::parentPath("/a/b"), "/a");
  EXPECT_EQ(p::parentPath("/a"), "/");
  EXPECT_EQ(p::parentPath("/"), "/");
  EXPECT_EQ(p::baseName("/a/b.txt"), "b.txt");
}
