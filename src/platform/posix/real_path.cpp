/*
 * Resolves links and dot segments through realpath, whose malloc'd buffer is freed on return; a
 * missing path yields NotFound, other failures Generic.
 */
#include "platform/real_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ovk::platform {

Result<std::string> realPath(std::string_view path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(std::string(path).c_str(), nullptr), &std::free);
  if (!real) return Error(std::strerror(errno), errno == ENOENT ? ErrorKind::NotFound : ErrorKind::Generic);
  return std::string(real.get());
}

}  // namespace ovk::platform
