// Showing an item in the file manager: the freedesktop call and its fallback
// on Linux, and the Explorer command Windows would start.
#include "platform/file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_runner.h"
#include "platform/posix/file_manager.h"
#include "platform/winexplorer.h"

namespace pf = ovk::platform;
namespace w = ovk::platform::win;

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

TEST(WinExplorer, ProgramAndArguments) {
  EXPECT_EQ(w::explorerProgram("C:\\Windows"), "C:\\Windows\\explorer.exe");
  EXPECT_EQ(w::explorerProgram("C:\\Windows\\"), "C:\\Windows\\explorer.exe");
  EXPECT_EQ(w::explorerProgram(""), "explorer.exe");
  EXPECT_EQ(w::explorerArgs("C:\\FiveM\\crashes\\a.dmp", true), (Argv{"/select,", "C:\\FiveM\\crashes\\a.dmp"}));
  EXPECT_EQ(w::explorerArgs("C:\\OVKCache", false), Argv{"C:\\OVKCache"});
}

// The C runtime's reading of the arguments after the program name: what a
// started program sees in its argv.
Argv parseArguments(std::string_view line) {
  Argv out;
  std::size_t i = 0;
  const auto blank = [&] { return line[i] == ' ' || line[i] == '\t'; };
  while (i < line.size()) {
    if (blank()) {
      ++i;
      continue;
    }
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank())) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1)
          arg += '"';
        else
          quoted = !quoted;
        ++i;
        continue;
      }
      arg.append(backslashes, '\\');
      if (i < line.size() && (quoted || !blank())) arg += line[i++];
    }
    out.push_back(arg);
  }
  return out;
}

TEST(WinExplorer, CommandLineQuotesTheUsualWindowsWay) {
  struct Case {
    Argv argv;
    const char* line;
  } cases[] = {
      {{"C:\\Windows\\explorer.exe", "/select,", "C:\\FiveM\\a.dmp"},
       "C:\\Windows\\explorer.exe /select, C:\\FiveM\\a.dmp"},
      {{"C:\\My Windows\\explorer.exe", "C:\\Users\\Budi Santoso\\OVK Cache"},
       "\"C:\\My Windows\\explorer.exe\" \"C:\\Users\\Budi Santoso\\OVK Cache\""},
      {{"explorer.exe", "C:\\a b\\"}, "explorer.exe \"C:\\a b\\\\\""},
      {{"explorer.exe", ""}, "explorer.exe \"\""},
      {{"explorer.exe", "say \"hi\"\\\"", "tab\there"}, "explorer.exe \"say \\\"hi\\\"\\\\\\\"\" \"tab\there\""},
      {{"explorer.exe", "C:\\plain\\path\\"}, "explorer.exe C:\\plain\\path\\"},
  };
  for (const auto& c : cases) {
    const std::string line = w::commandLine(c.argv);
    EXPECT_EQ(line, c.line);
    // Whatever the quoting, the program reads back the arguments it was given.
    const auto afterProgram = line[0] == '"' ? line.find('"', 1) + 1 : line.find(' ');
    ASSERT_NE(afterProgram, std::string::npos);
    EXPECT_EQ(parseArguments(std::string_view(line).substr(afterProgram)), Argv(c.argv.begin() + 1, c.argv.end()))
        << line;
  }
}

}  // namespace
