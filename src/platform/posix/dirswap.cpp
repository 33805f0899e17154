#include "platform/dirswap.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ovk::platform {

namespace {

Error sysError(std::string_view op, std::string_view path, int err) {
  std::string msg(op);
  msg += ' ';
  msg.append(path);
  msg += ": ";
  msg += std::strerror(err);
  return Error(std::move(msg), err == ENOENT || err == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Generic);
}

}  // namespace

Result<bool> exchangePaths(std::string_view a, std::string_view b) {
  std::string pa(a), pb(b);
  if (::renameat2(AT_FDCWD, pa.c_str(), AT_FDCWD, pb.c_str(), RENAME_EXCHANGE) == 0) return true;
  // Older kernels and some file systems (network mounts, FUSE) have no
  // atomic exchange; the caller knows how to do without.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return false;
  return sysError("rename", pa + " " + pb, errno);
}

Result<File> createTruncated(std::string_view path, std::uint32_t mode) {
  std::string p(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return sysError("open", path, errno);
  return File(fd, std::move(p));
}

}  // namespace ovk::platform
