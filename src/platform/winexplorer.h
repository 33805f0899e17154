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
// Explorer opens the folder holding the file with the file selected.
std::vector<std::string> explorerArgs(std::string_view path, bool select);

// The command line that CreateProcessW receives for argv, with the usual
// Windows quoting: the one CommandLineToArgvW and the C runtime take apart
// into the same argv again.
std::string commandLine(const std::vector<std::string>& argv);

}  // namespace ovk::platform::win
