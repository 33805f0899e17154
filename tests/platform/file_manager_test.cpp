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

// The argument list read as one command line; no argument of it holds a space
// (the URI is percent-encoded), so with the count the list is pinned whole.
std::string commandLine(const Argv& argv) {
  std::string line;
  for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
  return line;
}

TEST(FileManager, FileURIEncodesEverythingThatCouldBreakOutOfTheLiteral) {
  EXPECT_EQ(pf::xdg::fileURI("/home/a b/it's\\\"x\"/100%/ü"), "file:///home/a%20b/it%27s%5C%22x%22/100%25/%C3%BC");
}

TEST(FileManager, AsksFileManager1ToShowTheFolderOrSelectTheItem) {
  const std::string bus =
      "gdbus call --session --dest org.freedesktop.FileManager1 --object-path /org/freedesktop/FileManager1 --method ";
  for (bool select : {false, true}) {
    SCOPED_TRACE(select);
    const Argv call = pf::xdg::fileManagerCall("/home/p/OVK Cache", select);
    ASSERT_EQ(call.size(), 11u);
    EXPECT_EQ(call.back(), "");
    EXPECT_EQ(commandLine(call), bus + "org.freedesktop.FileManager1." + (select ? "ShowItems" : "ShowFolders") +
                                     " ['file:///home/p/OVK%20Cache'] ");
  }
}

TEST(FileManager, AsksTheSessionBusAndFallsBackToTheFolder) {
  struct Case {
    const char* name;
    bool select;
    bool fileManagerStarts;
    int fileManagerStatus;
    bool openerStarts;
    std::vector<Argv> detached;
    std::string error;
  } cases[] = {
      {"show a folder", false, true, 0, true, {}, ""},
      {"select a file", true, true, 0, true, {}, ""},
      {"no file manager: the folder itself", false, true, 1, true, {{"xdg-open", "/home/p/OVK Cache"}}, ""},
      {"no file manager: the folder holding the file", true, true, 1, true, {{"xdg-open", "/home/p"}}, ""},
      {"no gdbus", true, false, 0, true, {{"xdg-open", "/home/p"}}, ""},
      {"nothing starts",
       false,
       false,
       0,
       false,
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
    // The bus is asked for the cleaned path, whatever happens after.
    EXPECT_EQ(runner.runs, std::vector<Argv>{pf::xdg::fileManagerCall("/home/p/OVK Cache", c.select)});
    EXPECT_EQ(runner.detached, c.detached);
  }
}

}  // namespace
