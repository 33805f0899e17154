// The Explorer command the Windows layer starts, as plain logic tested on
// every platform.
#include "platform/winexplorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace w = ovk::platform::win;

namespace {

using Argv = std::vector<std::string>;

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
      // The path Explorer is given is always quoted: it splits an
      // unquoted one at its commas.
      {{"C:\\Windows\\explorer.exe", "/select,", "C:\\FiveM\\a.dmp"},
       "C:\\Windows\\explorer.exe /select, \"C:\\FiveM\\a.dmp\""},
      {{"C:\\Windows\\explorer.exe", "/select,", "C:\\Games,2024\\cache.zip"},
       "C:\\Windows\\explorer.exe /select, \"C:\\Games,2024\\cache.zip\""},
      {{"C:\\Windows\\explorer.exe", "C:\\Games;old=1"}, "C:\\Windows\\explorer.exe \"C:\\Games;old=1\""},
      {{"C:\\Windows\\explorer.exe", "C:\\"}, "C:\\Windows\\explorer.exe \"C:\\\\\""},
      // Switches and plain words stand bare.
      {{"tasklist.exe", "/FO", "CSV", "/NH"}, "tasklist.exe /FO CSV /NH"},
      {{"C:\\My Windows\\explorer.exe", "C:\\Users\\Budi Santoso\\OVK Cache"},
       "\"C:\\My Windows\\explorer.exe\" \"C:\\Users\\Budi Santoso\\OVK Cache\""},
      {{"explorer.exe", "C:\\a b\\"}, "explorer.exe \"C:\\a b\\\\\""},
      {{"explorer.exe", ""}, "explorer.exe \"\""},
      {{"explorer.exe", "say \"hi\"\\\"", "tab\there"}, "explorer.exe \"say \\\"hi\\\"\\\\\\\"\" \"tab\there\""},
      {{"explorer.exe", "C:\\plain\\path\\"}, "explorer.exe \"C:\\plain\\path\\\\\""},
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
