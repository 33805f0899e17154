/*
 * Joins operation, path and strerror text into one Error; err is passed by value, so building the
 * message cannot disturb it.
 */
#include "platform/posix/sys_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace ovk::platform {

Error sysError(std::string_view op, std::string_view path, int err) {
  std::string msg(op);
  msg += ' ';
  msg.append(path);
  msg += ": ";
  msg += std::strerror(err);
  return Error(std::move(msg), err == ENOENT || err == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Generic);
}

}  // namespace ovk::platform
