#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_loops.h"
#include "platform/paths.h"
#include "platform/posix/sys_error.h"
#include "platform/unique_name.h"

namespace ovk::platform {

namespace {

EntryStatus fromStat(const struct stat& st) {
  EntryStatus s;
  s.exists = true;
  s.isSymlink = S_ISLNK(st.st_mode);
  s.isDir = S_ISDIR(st.st_mode);
  s.isRegular = S_ISREG(st.st_mode);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtimeMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  s.mode = st.st_mode & 07777;
  return s;
}

std::string pathString(std::string_view p) { return std::string(p); }

}  // namespace

Result<EntryStatus> lstatEntry(std::string_view path) {
  struct stat st {};
  if (::lstat(pathString(path).c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryStatus{};
    return sysError("lstat", path, errno);
  }
  return fromStat(st);
}

Result<EntryStatus> statEntry(std::string_view path) {
  struct stat st {};
  if (::stat(pathString(path).c_str(), &st) != 0) return sysError("stat", path, errno);
  return fromStat(st);
}

Status File::writeAll(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path_, errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Status File::sync() {
  if (::fsync(fd_) != 0) return sysError("sync", path_, errno);
  return {};
}

Status File::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return sysError("close", path_, errno);
  return {};
}

Result<std::size_t> File::read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) return sysError("read", path_, errno);
  }
}

Result<std::size_t> File::readAt(std::uint64_t offset, char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(offset));
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) return sysError("read", path_, errno);
  }
}

Status File::writeAt(std::uint64_t offset, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path_, errno);
    }
    p += n;
    offset += static_cast<std::uint64_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<EntryStatus> File::stat() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return sysError("stat", path_, errno);
  return fromStat(st);
}

Result<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return sysError("stat", path_, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

Result<File> openFile(std::string_view path, OpenMode mode, std::uint32_t createMode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    // Opening a pipe for reading would wait for a writer; non-blocking it
    // returns at once (reads of a plain file do not care).
    case OpenMode::Read:
      flags |= O_RDONLY | O_NONBLOCK;
      break;
    case OpenMode::ReadNoFollow:
      flags |= O_RDONLY | O_NONBLOCK | O_NOFOLLOW;
      break;
    // Files we write were checked for links just before; a link put in
    // their place since then is refused rather than written through.
    case OpenMode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
      break;
    case OpenMode::Truncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
      break;
  }
  int fd = ::open(pathString(path).c_str(), flags, static_cast<mode_t>(createMode));
  if (fd < 0 && errno == ELOOP && mode == OpenMode::ReadNoFollow) {
    return Error("open " + std::string(path) + ": is a symbolic link", ErrorKind::NotRegular);
  }
  if (fd < 0) return sysError("open", path, errno);
  return File(fd, std::string(path));
}

Result<std::optional<File>> createNewFile(const std::string& path, std::uint32_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd >= 0) return std::optional<File>(File(fd, path));
  if (errno != EEXIST) return sysError("open", path, errno);
  return std::optional<File>();
}

Result<bool> createNewDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return sysError("mkdir", path, errno);
  return false;
}

Result<std::string> readFile(std::string_view path, std::uint64_t limit) {
  // Never through a final link, never waiting on a pipe: what is read is
  // decided on the opened descriptor, so nothing can be swapped in between.
  int fd = ::open(pathString(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return Error("open " + std::string(path) + ": not a regular file", ErrorKind::NotRegular);
    return sysError("open", path, errno);
  }
  File f(fd, std::string(path));
  auto st = f.stat();
  if (!st) return st.error();
  return readOpenedWhole(f, *st, path, limit);
}

Status renameReplace(std::string_view from, std::string_view to) {
  if (::rename(pathString(from).c_str(), pathString(to).c_str()) != 0) {
    return sysError("rename " + std::string(from), to, errno);
  }
  return {};
}

Status syncDir(std::string_view dir) {
  int fd = ::open(pathString(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return sysError("open", dir, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) return sysError("sync", dir, err);
  return {};
}

Status removeFile(std::string_view path) {
  if (::unlink(pathString(path).c_str()) != 0 && errno != ENOENT) return sysError("remove", path, errno);
  return {};
}

Status createDir(std::string_view path, std::uint32_t mode) {
  if (::mkdir(pathString(path).c_str(), static_cast<mode_t>(mode)) != 0) return sysError("mkdir", path, errno);
  return {};
}

namespace {

// Hands each name of the open folder d but "." and ".." to `each` (a name
// from the folder's own entry, so NUL-terminated), until `each` answers an
// errno value other than 0; gives that value, readdir's own failure, or 0.
template <typename Each>
int eachName(DIR* d, Each&& each) {
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) return errno;
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (int err = each(name); err != 0) return err;
  }
}

// Removes the entry `name` of the folder dirFd and, when it is a folder,
// everything in it. Folders are entered only through descriptors opened
// without following links, so a folder swapped for a link at any moment is
// removed as the link and what it points to stays.
Status removeAt(int dirFd, const std::string& name, const std::string& shown) {
  if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return sysError("remove", shown, errno);
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    // Replaced by a link or a file since the first attempt.
    if ((errno == ELOOP || errno == ENOTDIR) && (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT)) return {};
    return sysError("remove", shown, errno);
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    return sysError("open", shown, err);
  }
  std::vector<std::string> names;
  int err = eachName(d, [&](std::string_view n) {
    names.emplace_back(n);
    return 0;
  });
  Status st;
  if (err != 0) st = sysError("readdir", shown, err);
  for (const auto& n : names) {
    if (!st) break;
    st = removeAt(::dirfd(d), n, shown + "/" + n);
  }
  ::closedir(d);
  if (!st) return st;
  if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return sysError("remove", shown, errno);
  return {};
}

}  // namespace

Status removeAll(std::string_view path) {
  std::string p = cleanPath(path);
  return removeAt(AT_FDCWD, p, p);
}

Result<std::vector<DirEntry>> listDir(std::string_view path) {
  std::string p(path);
  DIR* d = ::opendir(p.c_str());
  if (!d) {
    int err = errno;
    // Only a missing folder is "not found"; an entry that is there but is no
    // folder (a file named like one) is a failure of its own.
    struct stat st {};
    if (err == ENOTDIR && ::lstat(p.c_str(), &st) == 0) return Error(sysError("open", path, err).message);
    return sysError("open", path, err);
  }
  std::vector<DirEntry> out;
  int err = eachName(d, [&](std::string_view name) {
    struct stat st {};
    // Removed between the listing and its status: it is simply gone.
    if (::fstatat(::dirfd(d), name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    out.push_back(DirEntry{std::string(name), fromStat(st)});
    return 0;
  });
  ::closedir(d);
  if (err != 0) return sysError("readdir", path, err);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace ovk::platform
