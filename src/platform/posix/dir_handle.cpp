/*
 * Works on the entries of one folder through an open descriptor, so names keep resolving in that
 * folder even when its path is renamed or replaced. open gets the descriptor and the other methods
 * hand it to the system calls; path_ serves only error texts and the path stored in a created
 * File. Names must be relative, since the kernel ignores the descriptor for an absolute one.
 */
#include "platform/dir_handle.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "platform/posix/sys_error.h"
#include "platform/unique_name.h"

namespace ovk::platform {

namespace {

int fdOf(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

void DirHandleTraits::close(Handle h) { ::close(fdOf(h)); }

Result<DirHandle> DirHandle::open(std::string_view path) {
  std::string p(path);
  // O_NOFOLLOW refuses a link only as the last element; links earlier in the path are still
  // followed.
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return sysError("open", path, errno);
  return DirHandle(fd, std::move(p));
}

Result<File> DirHandle::createUniqueFile(std::string_view prefix, std::string_view suffix, std::uint32_t mode) {
  return createUniquelyNamed<File>(prefix, suffix, "open " + path_ + ": too many existing temporary files",
                                   [&](const std::string& name) -> Result<std::optional<File>> {
                                     std::string full = joinPath(path_, name);
                                     int fd = ::openat(fdOf(native()), name.c_str(),
                                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                                       static_cast<mode_t>(mode));
                                     if (fd >= 0) return std::optional<File>(File(fd, full));
                                     if (errno != EEXIST) return sysError("open", full, errno);
                                     // A taken name is no failure: the empty optional tells it
                                     // apart from a real error.
                                     return std::optional<File>();
                                   });
}

Status DirHandle::renameReplace(std::string_view from, std::string_view to) {
  std::string f(from), t(to);
  // Both names lie in the same folder, so an existing target is replaced in one step and is never
  // seen missing.
  if (::renameat(fdOf(native()), f.c_str(), fdOf(native()), t.c_str()) != 0) {
    return sysError("rename " + joinPath(path_, f), joinPath(path_, t), errno);
  }
  return {};
}

Status DirHandle::removeFile(std::string_view name) {
  std::string n(name);
  // A name already gone counts as removed, so a repeated call succeeds.
  if (::unlinkat(fdOf(native()), n.c_str(), 0) != 0 && errno != ENOENT)
    return sysError("remove", joinPath(path_, n), errno);
  return {};
}

Status DirHandle::sync() {
  int rc = ::fsync(fdOf(native()));
  // EINVAL means that the file system cannot sync a folder; that passes as success.
  if (rc != 0 && errno != EINVAL) return sysError("sync", path_, errno);
  return {};
}

}  // namespace ovk::platform
