// Windows Explorer as the file manager, as plain string logic so that the
// rules are tested on every platform (the Windows layer starts what these
// form; POSIX asks the freedesktop file manager instead).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ovk::platform::win {

// The program: `systemRoot` (the SystemRoot variable) joined with
// "explorer.exe"; "explorer.exe" alone, found through the executable search
// path, when the variable is not set.
std::string explorerProgram(std::string_view systemRoot);

// The arguments: the path alone, or "/select," and the path, so that
// Explorer opens the folder holding the file with the file selected
// (commandLine quotes the path: `/select, "C:\Games,2024\a.zip"`).
std::vector<std::string> explorerArgs(std::string_view path, bool select);

// The command line that CreateProcessW receives for argv, with the usual
// Windows quoting: the one CommandLineToArgvW and the C runtime take apart
// into the same argv again. Besides blanks and quotes, an argument holding a
// backslash, comma, semicolon or equals sign is quoted unless it begins with
// "/": Explorer's path after "/select," is always in quotes.
std::string commandLine(const std::vector<std::string>& argv);

}  // namespace ovk::platform::win
