// flock(2) locks belong to the open file, not to a path or a thread: a
// second open of the same file, in this process or another, cannot take it
// while the first is open, and the kernel drops it with the last descriptor
// when the process ends.
#include "platform/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/sys_error.h"

namespace ovk::platform {

namespace {

// Whether path still names the very file open as fd. Someone who removed
// the file between our open and our lock may have put a new one in its place.
bool stillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return opened.st_nlink > 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

Result<std::optional<OwnerLock>> OwnerLock::create(std::string_view path) {
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return std::optional<OwnerLock>();
    return sysError("open", path, errno);
  }
  File file(fd, p);
  // Someone clearing abandoned locks may have taken the new file between
  // our open and our lock, and removed it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<OwnerLock>();
    return sysError("lock", path, errno);
  }
  if (!stillNamed(fd, p)) return std::optional<OwnerLock>();
  return std::optional<OwnerLock>(OwnerLock(std::move(file)));
}

Result<std::optional<OwnerLock>> OwnerLock::tryTake(std::string_view path) {
  std::string p(path);
  // Not waiting on a pipe, not following a link someone put in its place.
  int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<OwnerLock>();
    return sysError("open", path, errno);
  }
  File file(fd, p);
  auto st = file.stat();
  if (!st) return st.error();
  if (!st->isRegular) return Error("lock " + p + ": not a regular file");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<OwnerLock>();
    return sysError("lock", path, errno);
  }
  if (!stillNamed(fd, p)) return std::optional<OwnerLock>();
  return std::optional<OwnerLock>(OwnerLock(std::move(file)));
}

Result<std::string> OwnerLock::note() {
  std::string out;
  char buf[256];
  for (std::uint64_t at = 0;;) {
    auto n = file_.readAt(at, buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
    at += *n;
  }
}

Status OwnerLock::setNote(std::string_view text) {
  if (::ftruncate(file_.fd(), 0) != 0) return sysError("truncate", file_.path(), errno);
  return file_.writeAt(0, text);
}

Status OwnerLock::remove() {
  Status st = removeFile(file_.path());
  release();
  return st;
}

}  // namespace ovk::platform
