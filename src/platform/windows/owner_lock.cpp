// LockFileEx locks belong to the open handle: a second open of the same file,
// in this process or another, cannot take the lock while the first holds it,
// and the system lets go when the handle is closed or its process ends. The
// handle shares reading, writing and deleting, so that a reader of the note
// and the removal of an abandoned lock work as they do on POSIX.
#include "platform/owner_lock.h"

#include "platform/windows/files.h"

namespace ovk::platform {

namespace {

using win::handleOf;

// The file's identity: the volume and the file index, what POSIX calls the
// device and inode.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  DWORD links = 0;
};

bool idOf(HANDLE h, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks};
  return true;
}

// Whether path still names the very file open as h. Someone who removed the
// file between our open and our lock may have put a new one in its place.
bool stillNamed(HANDLE h, const std::string& path) {
  FileId opened;
  FileId named;
  if (!idOf(h, opened)) return false;
  win::UniqueHandle byPath(::CreateFileW(win::widePath(path).c_str(), FILE_READ_ATTRIBUTES, win::kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
  if (!byPath || !idOf(byPath.get(), named)) return false;
  return opened.links > 0 && opened.volume == named.volume && opened.high == named.high && opened.low == named.low;
}

// Takes the lock without waiting: false when another handle holds it. Locked
// bytes cannot be read through other handles, so the lock covers one byte far
// past the note rather than the note itself.
Result<bool> lockNow(HANDLE h, std::string_view path) {
  OVERLAPPED at{};
  at.OffsetHigh = 0x7fffffff;
  if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  DWORD err = ::GetLastError();
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
  return win::sysError("lock", path, err);
}

}  // namespace

Result<std::optional<OwnerLock>> OwnerLock::create(std::string_view path) {
  std::string p(path);
  // CREATE_NEW never opens an existing entry, a reparse point included.
  HANDLE raw = ::CreateFileW(win::widePath(p).c_str(), GENERIC_READ | GENERIC_WRITE, win::kShareAll, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return std::optional<OwnerLock>();
    return win::sysError("open", path, err);
  }
  int fd = win::adoptHandle(raw);
  if (fd < 0) return Error("open " + p + ": no free file descriptor");
  File file(fd, p);
  // Someone clearing abandoned locks may have taken the new file between
  // our open and our lock, and removed it.
  auto locked = lockNow(handleOf(fd), path);
  if (!locked) return locked.error();
  if (!*locked || !stillNamed(handleOf(fd), p)) return std::optional<OwnerLock>();
  return std::optional<OwnerLock>(OwnerLock(std::move(file)));
}

Result<std::optional<OwnerLock>> OwnerLock::tryTake(std::string_view path) {
  std::string p(path);
  // Not through a link or junction someone put in its place.
  auto file = win::openHandle(p, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, win::Final::Refuse);
  if (!file) {
    if (file.error().notFound()) return std::optional<OwnerLock>();
    return file.error();
  }
  auto st = file->stat();
  if (!st) return st.error();
  if (!st->isRegular) return Error("lock " + p + ": not a regular file");
  auto locked = lockNow(handleOf(file->fd()), path);
  if (!locked) return locked.error();
  if (!*locked || !stillNamed(handleOf(file->fd()), p)) return std::optional<OwnerLock>();
  return std::optional<OwnerLock>(OwnerLock(std::move(*file)));
}

Status OwnerLock::setNote(std::string_view text) {
  FILE_END_OF_FILE_INFO end{};
  if (!::SetFileInformationByHandle(handleOf(file_.fd()), FileEndOfFileInfo, &end, sizeof end)) {
    return win::lastError("truncate", file_.path());
  }
  return file_.writeAt(0, text);
}

}  // namespace ovk::platform
