// What each of our programs does first, before it loads a library or reads
// its arguments.
#pragma once
#include <string>
#include <vector>

namespace ovk::platform {

// On Windows libraries are searched in System32 only from here on, never in
// the program's folder (where a planted DLL would otherwise be loaded), and
// the arguments are read from the UTF-16 command line, as UTF-8. On POSIX the
// arguments as they are.
std::vector<std::string> enterProgram(int argc, char** argv);

}  // namespace ovk::platform
