#include "platform/entry.h"

namespace ovk::platform {

// Libraries are found as the system's loader and the build say; nothing to
// restrict here.
std::vector<std::string> enterProgram(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace ovk::platform
