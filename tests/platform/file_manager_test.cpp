// Showing an item in the file manager: the freedesktop call and its fallback
// on Linux.
#include "platform/file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_runner.h"
#include "platform/posix/file_manager.h"

namespace pf = ovk::platform;

namespace {

using Argv = std::vector<std::string>;

Argv gdbus(const std::string& method, const std::string& uri) {
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1." + method,
          "['" + uri + "']",
          ""};
}

TEST(FileManager, FileURIEncodesEverythingThatCouldBreakOutOfTheLiteral) {
  EXPECT_EQ(pf::xdg::fileURI("/home/a b/it's\\\"x\"/100%/ü"), "file:///home/a%20b/it%27s%5C%22x%22/100%25/%C3%BC");
}

TEST(FileManager, AsksTheSessionBusAndFallsBackToTheFolder) {
  struct Case {
    const char* name;
    bool select;
    bool fileManagerStarts;
    int fileManagerStatus;
    bool openerStarts;
    Argv call;
    std::vector<Argv> detached;
    std::string error;
  } cases[] = {
      {"show a folder", false, true, 0, true, gdbus("ShowFolders", "file:///home/p/OVK%20Cache"), {}, ""},
      {"select a file", true, true, 0, true, gdbus("ShowItems", "file:///home/p/OVK%20Cache"), {}, ""},
      {"no file manager: the folder itself",
       false,
       true,
       1,
       true,
       gdbus("ShowFolders", "file:///home/p/OVK%20Cache"),
       {{"xdg-open", "/home/p/OVK Cache"}},
       ""},
      {"no file manager: the folder holding the file",
       true,
       true,
       1,
       true,
       gdbus("ShowItems", "file:///home/p/OVK%20Cache"),
       {{"xdg-open", "/home/p"}},
       ""},
      {"no gdbus",
       true,
       false,
       0,
       true,
       gdbus("ShowItems", "file:///home/p/OVK%20Cache"),
       {{"xdg-open", "/home/p"}},
       ""},
      {"nothing starts",
       false,
       false,
       0,
       false,
       gdbus("ShowFolders", "file:///home/p/OVK%20Cache"),
       {{"xdg-open", "/home/p/OVK Cache"}},
       "exec xdg-open: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ovk::test::FakeRunner runner;
    runner.fileManagerStarts = c.fileManagerStarts;
    runner.fileManagerStatus = c.fileManagerStatus;
    runner.openerStarts = c.openerStarts;
    // The path is cleaned before it is shown: the trailing separator goes.
    auto st = pf::showInFileManager(runner, "/home/p/OVK Cache/", c.select);
    EXPECT_EQ(st.ok() ? std::string() : st.error().message, c.error);
    EXPECT_EQ(runner.runs, std::vector<Argv>{c.call});
    EXPECT_EQ(runner.detached, c.detached);
  }
}

}  // namespace
