#include "platform/dirswap.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_loops.h"
#include "platform/posix/sys_error.h"

namespace ovk::platform {

namespace {

// Large enough that a big file costs few calls, small enough that each
// kernel copy step stays short.
constexpr std::size_t kCopyChunk = std::size_t{1} << 24;
constexpr std::size_t kBufferedChunk = std::size_t{1} << 20;

// Errors that say only that this pair of files cannot be copied by the
// kernel (other file systems, old kernels, special files), not that the
// copy itself failed.
bool kernelCopyUnavailable(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF || err == ETXTBSY;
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
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
  if (fd < 0) return sysError("open", path, errno);
  return File(fd, std::move(p));
}

Result<File> openReadNoFollow(std::string_view path) {
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return sysError("open", path, errno);
  // Reads of a regular file never block anyway; the flag only kept a pipe
  // from holding the open. Cleared so that reads behave as usual.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return File(fd, std::move(p));
}

Status copyFileData(File& in, File& out) {
  bool copiedAny = false;
  for (;;) {
    ssize_t n = ::copy_file_range(in.fd(), nullptr, out.fd(), nullptr, kCopyChunk, 0);
    if (n > 0) {
      copiedAny = true;
      continue;
    }
    // Pseudo files (/proc, /sys) report a size of 0 and the kernel copies
    // nothing from them, though a read gives their text: an end at the very
    // start is left to the plain loop to confirm.
    if (n == 0) return copiedAny ? Status() : copyByReading(in, out, kBufferedChunk);
    if (errno == EINTR) continue;
    // Nothing has moved yet, so the plain loop can take over from the
    // same positions.
    if (!copiedAny && kernelCopyUnavailable(errno)) return copyByReading(in, out, kBufferedChunk);
    return sysError("copy", in.path() + " " + out.path(), errno);
  }
}

}  // namespace ovk::platform
