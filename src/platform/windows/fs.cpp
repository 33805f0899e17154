#include "platform/fs.h"

#include <io.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/file_loops.h"
#include "platform/paths.h"
#include "platform/reparse_tag.h"
#include "platform/unique_name.h"
#include "platform/windows/files.h"
#include "platform/windows/posix_semantics.h"
#include "platform/winheld.h"
#include "platform/winpath.h"

namespace ovk::platform {

using win::handleOf;
using win::kShareAll;
using win::lastError;
using win::ReparseKind;
using win::reparseKind;
using win::UniqueHandle;
using win::widePath;

namespace {

// Reads and writes go in pieces a DWORD can count.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;

std::int64_t unixMs(FILETIME ft) {
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  // FILETIME counts 100 ns ticks from 1601; Unix time starts 11644473600 s later.
  return static_cast<std::int64_t>(t.QuadPart / 10000) - 11644473600000LL;
}

// Calls tryOnce (which answers ERROR_SUCCESS or its failure) again while it
// fails with an error `brief` accepts as passing, after 1, 2, 4 ... 64 ms, at
// most `retries` times; answers the last result. Nothing runs between the
// last call and the return, so the thread's last status still describes it.
template <class Try, class Brief>
DWORD retryBriefFailures(int retries, Try tryOnce, Brief brief) {
  for (int attempt = 0;; ++attempt) {
    const DWORD err = tryOnce();
    if (err == ERROR_SUCCESS || attempt == retries || !brief(err)) return err;
    ::Sleep(1u << std::min(attempt, 6));
  }
}

std::uint64_t sizeOf(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Windows keeps no permission bits. These are what a Unix tool expects of
// such an entry (an archive of a crash dump carries them), with the
// read-only attribute taking the write bits away.
std::uint32_t modeOf(DWORD attrs) {
  std::uint32_t mode = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? 0755 : 0644;
  if (attrs & FILE_ATTRIBUTE_READONLY) mode &= ~std::uint32_t{0222};
  return mode;
}

static_assert(win::kTagSymlink == IO_REPARSE_TAG_SYMLINK && win::kTagMountPoint == IO_REPARSE_TAG_MOUNT_POINT &&
              win::kTagWof == IO_REPARSE_TAG_WOF && win::kTagDedup == IO_REPARSE_TAG_DEDUP);

// Whether an entry whose attributes carry the reparse point leads elsewhere
// (reparse_tag.h): a file kept by a storage filter is the file it is.
bool redirects(DWORD attrs, DWORD tag) {
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) && reparseKind(tag) != ReparseKind::Storage;
}

// A reparse point that redirects is never taken for what it leads to: not a
// folder to walk into, not a plain file. Only the symbolic-link tag makes it
// a link; a junction, a mount point or a cloud placeholder is a reparse point
// alone. A WOF-compressed or deduplicated entry is a plain file or folder.
EntryStatus fromAttributes(DWORD attrs, DWORD tag, std::uint64_t size, FILETIME mtime, bool onDisk) {
  EntryStatus s;
  s.exists = true;
  s.isReparsePoint = redirects(attrs, tag);
  s.isSymlink = s.isReparsePoint && reparseKind(tag) == ReparseKind::Symlink;
  const bool dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  s.isDir = dir && !s.isReparsePoint;
  s.isRegular = !dir && !s.isReparsePoint && onDisk && !(attrs & FILE_ATTRIBUTE_DEVICE);
  s.size = dir ? 0 : size;
  s.mtimeMs = unixMs(mtime);
  s.mode = modeOf(attrs);
  return s;
}

// The missing-entry answers of a query by path: the entry, or a folder on
// its way (also a file where a folder should be).
bool missing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY ||
         err == ERROR_INVALID_DRIVE;
}

// The reparse tag of the entry at path, 0 when it cannot be read (which
// leaves a reparse point refused as one, never let through as a plain item).
DWORD reparseTagAt(const std::wstring& wpath) {
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileExW(wpath.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(h);
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
}

// The tag of the open entry, 0 when it carries no reparse point (or the tag
// cannot be read, which leaves it refused).
DWORD reparseTagOf(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO ti;
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &ti, sizeof ti)) return 0;
  return (ti.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ti.ReparseTag : 0;
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// Not a plain file, as a final link refused by a read is on POSIX.
Error linkRefused(std::string_view op, std::string_view path) {
  return Error(std::string(op) + " " + std::string(path) + ": is a symbolic link, junction or other reparse point",
               ErrorKind::NotRegular);
}

std::wstring childPattern(const std::wstring& dir) {
  if (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) return dir + L"*";
  return dir + L"\\*";
}

bool dotName(const wchar_t* n) { return n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0)); }

}  // namespace

Result<EntryStatus> win::handleStatus(HANDLE h, std::string_view path) {
  // Pipes and devices answer none of the file questions.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    EntryStatus s;
    s.exists = true;
    return s;
  }
  BY_HANDLE_FILE_INFORMATION bi;
  if (!::GetFileInformationByHandle(h, &bi)) return lastError("stat", path);
  const DWORD tag = (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? reparseTagOf(h) : 0;
  return fromAttributes(bi.dwFileAttributes, tag, sizeOf(bi.nFileSizeHigh, bi.nFileSizeLow), bi.ftLastWriteTime, true);
}

Result<EntryStatus> win::openedEntryStatus(HANDLE h, std::string_view path) {
  auto st = handleStatus(h, path);
  if (!st || st->isReparsePoint) return st;
  WIN32_FILE_ATTRIBUTE_DATA d;
  const std::wstring wp = widePath(path);
  if (::GetFileAttributesExW(wp.c_str(), GetFileExInfoStandard, &d) &&
      redirects(d.dwFileAttributes, reparseTagAt(wp))) {
    st->isReparsePoint = true;
    st->isDir = false;
    st->isRegular = false;
  }
  return st;
}

// A reserved device name ("NUL", "com1.txt") opens the device in any folder:
// whatever is written before it, it is no file there. The attribute queries
// give no answer to rely on for it (Wine's is an error), so it is answered
// here: an entry that is neither a folder nor a plain file.
namespace {
bool deviceName(std::string_view path, EntryStatus& st) {
  if (!win::isReservedDeviceName(baseName(path))) return false;
  st = EntryStatus{};
  st.exists = true;
  return true;
}
}  // namespace

Result<EntryStatus> lstatEntry(std::string_view path) {
  if (EntryStatus dev; deviceName(path, dev)) return dev;
  const std::wstring wp = widePath(path);
  WIN32_FILE_ATTRIBUTE_DATA d;
  // The attribute query reads the entry itself: a link's own attributes.
  if (!::GetFileAttributesExW(wp.c_str(), GetFileExInfoStandard, &d)) {
    DWORD err = ::GetLastError();
    if (missing(err) || win::deletePending(err)) return EntryStatus{};
    return win::sysError("lstat", path, err);
  }
  DWORD tag = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? reparseTagAt(wp) : 0;
  return fromAttributes(d.dwFileAttributes, tag, sizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.ftLastWriteTime, true);
}

Result<EntryStatus> statEntry(std::string_view path) {
  if (EntryStatus dev; deviceName(path, dev)) return dev;
  const std::wstring wp = widePath(path);
  UniqueHandle h(::CreateFileW(wp.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h) return win::handleStatus(h.get(), path);
  DWORD err = ::GetLastError();
  if (win::deletePending(err)) return Error("stat " + std::string(path) + ": being deleted", ErrorKind::NotFound);
  // An entry in use without sharing (a page file) or closed to us still
  // shows its attributes; they are its own when it is no link.
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!missing(err) && ::GetFileAttributesExW(wp.c_str(), GetFileExInfoStandard, &d)) {
    const DWORD tag = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? reparseTagAt(wp) : 0;
    if (redirects(d.dwFileAttributes, tag)) return win::sysError("stat", path, err);
    return fromAttributes(d.dwFileAttributes, tag, sizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.ftLastWriteTime, true);
  }
  return win::sysError("stat", path, err);
}

Status File::writeAll(std::string_view bytes) {
  HANDLE h = handleOf(fd_);
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxIo));
    if (!::WriteFile(h, bytes.data(), chunk, &n, nullptr)) return lastError("write", path_);
    bytes.remove_prefix(n);
  }
  return {};
}

Status File::sync() {
  if (::FlushFileBuffers(handleOf(fd_))) return {};
  // FlushFileBuffers wants write access, fsync does not: a file opened for
  // reading is flushed through a second, writable handle to the same file.
  DWORD err = ::GetLastError();
  if (err == ERROR_ACCESS_DENIED) {
    win::UniqueHandle w(::ReOpenFile(handleOf(fd_), GENERIC_WRITE, kShareAll, 0));
    if (w && ::FlushFileBuffers(w.get())) return {};
    if (!w) err = ::GetLastError();
  }
  return win::sysError("sync", path_, err);
}

Status File::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  // _close closes the handle under the descriptor and reports the system's
  // failure in _doserrno.
  if (::_close(fd) != 0) return win::sysError("close", path_, _doserrno);
  return {};
}

Result<std::size_t> File::read(char* buf, std::size_t n) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(fd_), buf, static_cast<DWORD>(std::min(n, kMaxIo)), &got, nullptr)) {
    DWORD err = ::GetLastError();
    // The writer of a pipe has gone: that is its end.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return std::size_t{0};
    return win::sysError("read", path_, err);
  }
  return static_cast<std::size_t>(got);
}

namespace {

// A read or write at an offset moves the file pointer of a handle opened for
// plain (not overlapped) use; it is put back so that read() goes on where it
// was.
class KeepPosition {
 public:
  explicit KeepPosition(HANDLE h) : h_(h) { saved_ = ::SetFilePointerEx(h_, LARGE_INTEGER{}, &pos_, FILE_CURRENT); }
  ~KeepPosition() {
    if (saved_) ::SetFilePointerEx(h_, pos_, nullptr, FILE_BEGIN);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  HANDLE h_;
  LARGE_INTEGER pos_{};
  BOOL saved_ = FALSE;
};

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

}  // namespace

Result<std::size_t> File::readAt(std::uint64_t offset, char* buf, std::size_t n) {
  HANDLE h = handleOf(fd_);
  KeepPosition keep(h);
  OVERLAPPED ov = at(offset);
  DWORD got = 0;
  if (!::ReadFile(h, buf, static_cast<DWORD>(std::min(n, kMaxIo)), &got, &ov)) {
    DWORD err = ::GetLastError();
    if (err == ERROR_HANDLE_EOF) return std::size_t{0};
    return win::sysError("read", path_, err);
  }
  return static_cast<std::size_t>(got);
}

Status File::writeAt(std::uint64_t offset, std::string_view bytes) {
  HANDLE h = handleOf(fd_);
  KeepPosition keep(h);
  while (!bytes.empty()) {
    OVERLAPPED ov = at(offset);
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kMaxIo)), &n, &ov)) {
      return lastError("write", path_);
    }
    bytes.remove_prefix(n);
    offset += n;
  }
  return {};
}

Result<EntryStatus> File::stat() const { return win::handleStatus(handleOf(fd_), path_); }

Result<std::uint64_t> File::size() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handleOf(fd_), &size)) return lastError("stat", path_);
  return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

// A file a storage filter keeps its own way (WOF, deduplication) reads as
// itself only through that filter, which an open of the reparse point itself
// passes by: its data may read as the empty stream beneath. Such a file,
// already judged no link, is opened again the ordinary way and kept only
// while it is the very file judged; a link put in its place meanwhile leads
// to another file and is refused.
Status throughFilter(UniqueHandle& h, const std::wstring& wp, DWORD access, DWORD flags, std::string_view path) {
  if (reparseTagOf(h.get()) == 0) return {};
  UniqueHandle again(::CreateFileW(wp.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                   flags & ~DWORD{FILE_FLAG_OPEN_REPARSE_POINT}, nullptr));
  if (!again) return lastError("open", path);
  if (!sameFile(h.get(), again.get())) return linkRefused("open", path);
  h = std::move(again);
  return {};
}

}  // namespace

Result<File> win::openHandle(std::string_view path, DWORD access, DWORD disposition, Final final,
                             std::uint32_t createMode) {
  const std::wstring wp = widePath(path);
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (final == Final::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  flags |= (createMode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  UniqueHandle h(::CreateFileW(wp.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
  if (!h) return lastError("open", path);
  if (final == Final::Refuse) {
    auto st = openedEntryStatus(h.get(), path);
    if (!st) return st.error();
    if (st->isReparsePoint) return linkRefused("open", path);
    if ((access & (GENERIC_WRITE | FILE_APPEND_DATA)) && st->isDir) {
      return Error("open " + std::string(path) + ": is a folder");
    }
    if (auto through = throughFilter(h, wp, access, flags, path); !through) return through.error();
  }
  int fd = adoptHandle(h.release());
  if (fd < 0) return Error("open " + std::string(path) + ": no free file descriptor");
  return File(fd, std::string(path));
}

Result<File> openFile(std::string_view path, OpenMode mode, std::uint32_t createMode) {
  switch (mode) {
    // Opening never waits on a pipe here: a busy one answers at once.
    case OpenMode::Read:
      return win::openHandle(path, GENERIC_READ, OPEN_EXISTING, win::Final::Follow);
    // A reparse point refused already carries ErrorKind::NotRegular.
    case OpenMode::ReadNoFollow:
      return win::openHandle(path, GENERIC_READ, OPEN_EXISTING, win::Final::Refuse);
    // Files we write were checked for links just before; a link put in
    // their place since then is refused rather than written through.
    case OpenMode::Append:
      return win::openHandle(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS,
                             win::Final::Refuse, createMode);
    case OpenMode::Truncate: {
      // Opened without truncating, so that a link found in the way is
      // refused before anything of it changes; emptied once it is known.
      auto f = win::openHandle(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, win::Final::Refuse, createMode);
      if (!f) return f;
      if (!::SetEndOfFile(handleOf(f->fd()))) return lastError("truncate", path);
      return f;
    }
  }
  return Error("open " + std::string(path) + ": unknown mode");
}

Result<std::optional<File>> createNewFile(const std::string& path, std::uint32_t mode) {
  // Never an existing entry, a link of that name included.
  HANDLE h = ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    int fd = win::adoptHandle(h);
    if (fd < 0) return Error("open " + path + ": no free file descriptor");
    return std::optional<File>(File(fd, path));
  }
  DWORD err = ::GetLastError();
  if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return win::sysError("open", path, err);
  return std::optional<File>();
}

Result<bool> createNewDir(const std::string& path) {
  if (::CreateDirectoryW(widePath(path).c_str(), nullptr)) return true;
  DWORD err = ::GetLastError();
  if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return win::sysError("mkdir", path, err);
  return false;
}

Result<std::string> readFile(std::string_view path, std::uint64_t limit) {
  // Never through a final link, never waiting on a pipe: what is read is
  // decided on the opened handle, so nothing can be swapped in between.
  const std::wstring wp = widePath(path);
  UniqueHandle h(::CreateFileW(wp.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return lastError("open", path);
  auto st = win::openedEntryStatus(h.get(), path);
  if (!st) return st.error();
  if (!st->isRegular) return Error("open " + std::string(path) + ": not a regular file", ErrorKind::NotRegular);
  // A WOF or deduplicated file read through its reparse point shows the
  // stream beneath the filter: read it through the filter instead.
  if (auto through = throughFilter(h, wp, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, path); !through) {
    return through.error();
  }
  int fd = win::adoptHandle(h.release());
  if (fd < 0) return Error("open " + std::string(path) + ": no free file descriptor");
  File f(fd, std::string(path));
  return readOpenedWhole(f, *st, path, limit);
}

namespace {

// One try of a rename: with POSIX semantics where the system has them (a
// replaced file that a reader holds with delete sharing goes at once), else
// MoveFileExW. Either is written through: the rename is on the disk when the
// call returns, which is what a folder flush gives on POSIX.
DWORD renameOnce(const std::wstring& from, const std::wstring& to) {
  const DWORD err = win::renamePosix(from, to);
  if (err != win::kNoPosixSemantics) return err;
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS
                                                                                                     : ::GetLastError();
}

// Tries again while the failure is one a holder causes, until `patience`
// has passed; the last result.
template <class Try>
DWORD retryWhileHeld(win::HeldOp op, std::chrono::milliseconds patience, Try tryOnce) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (int attempt = 0;; ++attempt) {
    const DWORD err = tryOnce();
    if (err == ERROR_SUCCESS || !win::heldByAnother(op, err)) return err;
    if (std::chrono::steady_clock::now() >= deadline) return err;
    ::Sleep(static_cast<DWORD>(win::heldPause(attempt).count()));
  }
}

bool isRealFolderAt(const std::wstring& wp) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  return ::GetFileAttributesExW(wp.c_str(), GetFileExInfoStandard, &d) &&
         (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !redirects(d.dwFileAttributes, reparseTagAt(wp));
}

bool existsAt(const std::wstring& wp) { return ::GetFileAttributesW(wp.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

Status renameReplace(std::string_view from, std::string_view to) {
  const std::wstring wfrom = widePath(from), wto = widePath(to);
  // A folder moves only once nothing below it is open: a virus scanner
  // reading the files of a fresh stage, the indexer or an Explorer window
  // holds it for a few seconds. The folder swap's renames wait that out and
  // then name the cause. (A folder's name taken by another folder is a
  // refusal of its own, not waited for.)
  if (isRealFolderAt(wfrom) && !existsAt(wto)) {
    const DWORD err = retryWhileHeld(win::HeldOp::Rename, win::kHeldPatience, [&] { return renameOnce(wfrom, wto); });
    if (err == ERROR_SUCCESS) return {};
    if (win::heldByAnother(win::HeldOp::Rename, err)) return Error(win::folderInUseMessage(from));
    return win::sysError("rename " + std::string(from), to, err);
  }
  // Windows replaces no file that anyone holds open without delete sharing,
  // nor, without POSIX semantics, one opened with it (our own reads, which
  // take no lock; FiveM or a virus scanner reading the file): the replace is
  // refused with "access denied" or a sharing violation for as long as the
  // reader holds it. A reader lets go within moments, so those two are asked
  // again for about half a second; a file held for longer is still reported
  // as refused, and then nothing of either file has changed.
  constexpr int kRetries = 12;
  const DWORD err = retryBriefFailures(
      kRetries, [&] { return renameOnce(wfrom, wto); },
      [](DWORD e) { return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION; });
  if (err != ERROR_SUCCESS) return win::sysError("rename " + std::string(from), to, err);
  return {};
}

Status syncDir(std::string_view dir) {
  // Renames are written through already (renameReplace); what is left is to
  // answer for a folder that is not there, as the POSIX flush does.
  UniqueHandle h(::CreateFileW(widePath(dir).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return lastError("open", dir);
  return {};
}

namespace {

// Access to remove an entry through its handle and to clear its read-only
// attribute on the way.
constexpr DWORD kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// Removes the open entry: with POSIX semantics where the system has them
// (its name goes at once, even while a virus scanner still reads it, so its
// folder can go right after), else marked for removal when the last handle
// closes. A read-only entry is removed too, as unlink removes one on POSIX:
// the attribute is ignored, or cleared first. code: the system's failure.
Status markDeleted(HANDLE h, DWORD attrs, std::string_view shown, DWORD& code) {
  if (DWORD err = win::deletePosix(h); err != win::kNoPosixSemantics) {
    code = err;
    return err == ERROR_SUCCESS ? Status{} : win::sysError("remove", shown, err);
  }
  FILE_DISPOSITION_INFO del{TRUE};
  if (::SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof del)) return {};
  DWORD err = ::GetLastError();
  if (err == ERROR_ACCESS_DENIED && (attrs & FILE_ATTRIBUTE_READONLY)) {
    constexpr DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY;
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = attrs & kSettable;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) &&
        ::SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof del)) {
      return {};
    }
    err = ::GetLastError();
  }
  code = err;
  return win::sysError("remove", shown, err);
}

// The names in the open folder h, read through the handle itself rather
// than by path (a second open by path would also clash with the sharing the
// holder chose).
Result<std::vector<std::string>> childNames(HANDLE h, const std::string& shown, DWORD& code) {
  std::vector<std::string> out;
  std::vector<std::uint64_t> buf(8192);  // 64 KiB, aligned for the records
  for (;;) {
    if (!::GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buf.data(),
                                        static_cast<DWORD>(buf.size() * sizeof buf[0]))) {
      DWORD err = ::GetLastError();
      if (err == ERROR_NO_MORE_FILES) return out;
      code = err;
      return win::sysError("readdir", shown, err);
    }
    auto* at = reinterpret_cast<const unsigned char*>(buf.data());
    for (;;) {
      auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") out.push_back(win::toUtf8(name));
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

// The entry itself (a link or junction, never what it leads to), opened
// for removal, its attributes, and whether it leads elsewhere.
struct Removable {
  UniqueHandle h;
  DWORD attrs = 0;
  bool redirect = false;
  bool realFolder() const { return (attrs & FILE_ATTRIBUTE_DIRECTORY) && !redirect; }
};

// Nothing, and no error, when the entry is gone or going (its deletion
// pending). share: what others may do meanwhile (a folder being emptied is
// held without delete sharing). code: the system's failure.
Result<std::optional<Removable>> openRemovable(const std::string& path, DWORD share, DWORD& code) {
  const std::wstring wp = widePath(path);
  auto open = [&](DWORD access) {
    return UniqueHandle(::CreateFileW(wp.c_str(), access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  };
  // Listing is for folders; a file someone reads without sharing reads with
  // us can still be removed without it.
  UniqueHandle h = open(kDeleteAccess | FILE_LIST_DIRECTORY | SYNCHRONIZE);
  if (!h && !missing(::GetLastError())) h = open(kDeleteAccess);
  if (!h) {
    DWORD err = ::GetLastError();
    if (missing(err) || win::deletePending(err)) return std::optional<Removable>();
    code = err;
    return win::sysError("remove", path, err);
  }
  BY_HANDLE_FILE_INFORMATION bi;
  if (!::GetFileInformationByHandle(h.get(), &bi)) {
    code = ::GetLastError();
    return win::sysError("remove", path, code);
  }
  const DWORD attrs = bi.dwFileAttributes;
  bool redirect = redirects(attrs, (attrs & FILE_ATTRIBUTE_REPARSE_POINT) ? reparseTagOf(h.get()) : 0);
  // Wine answers for what a Unix link leads to when asked through a handle;
  // its attributes by path still carry the reparse point.
  WIN32_FILE_ATTRIBUTE_DATA byPath;
  if (!redirect && ::GetFileAttributesExW(wp.c_str(), GetFileExInfoStandard, &byPath) &&
      (byPath.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    redirect = redirects(byPath.dwFileAttributes, reparseTagAt(wp));
  }
  return std::optional<Removable>(Removable{std::move(h), attrs, redirect});
}

// Removes the entry at path and, when it is a real folder, everything in
// it. A folder is held open without delete sharing while its children go,
// so that nobody can move it away and put a junction in its place: the walk
// never leaves the tree it started in.
Status removeTree(const std::string& path, DWORD& code) {
  auto entry = openRemovable(path, FILE_SHARE_READ | FILE_SHARE_WRITE, code);
  if (!entry) return entry.error();
  if (!*entry) return {};
  Removable& e = **entry;
  if (e.realFolder()) {
    auto children = childNames(e.h.get(), path, code);
    if (!children) return children.error();
    for (const auto& name : *children) {
      if (auto st = removeTree(joinPath(path, name), code); !st) return st;
    }
  }
  auto removed = markDeleted(e.h.get(), e.attrs, path, code);
  // Only a real folder's files wait for a holder. A link "not empty" is
  // Wine's answer for a Unix link to a folder, which it opens as that folder
  // and cannot remove: a refusal that lasts.
  if (!removed && e.redirect && code == ERROR_DIR_NOT_EMPTY) code = ERROR_NOT_SUPPORTED;
  return removed;
}

}  // namespace

Status removeFile(std::string_view path) {
  DWORD code = ERROR_SUCCESS;
  auto entry = openRemovable(std::string(path), kShareAll, code);
  if (!entry) return entry.error();
  if (!*entry) return {};
  // A link or junction to a folder is removed as the link it is; a real
  // folder is not a file.
  if ((*entry)->realFolder()) return Error("remove " + std::string(path) + ": is a folder");
  return markDeleted((*entry)->h.get(), (*entry)->attrs, path, code);
}

// CreateDirectoryW fails on any existing entry, a reparse point included.
Status createDir(std::string_view path, std::uint32_t) {
  if (!::CreateDirectoryW(widePath(path).c_str(), nullptr)) return lastError("mkdir", path);
  return {};
}

// Something holding a file below (a virus scanner, the indexer, an Explorer
// window on a folder inside) keeps it for a few seconds: the removal is
// tried again until then, from the top (what went is gone), and then names
// the cause.
Status removeAll(std::string_view path) {
  const std::string top = cleanPath(path);
  Status last;
  const DWORD err = retryWhileHeld(win::HeldOp::Removal, win::kHeldPatience, [&] {
    DWORD code = ERROR_SUCCESS;
    last = removeTree(top, code);
    if (last) return DWORD{ERROR_SUCCESS};
    return code == ERROR_SUCCESS ? DWORD{ERROR_GEN_FAILURE} : code;
  });
  if (err == ERROR_SUCCESS) return {};
  if (win::heldByAnother(win::HeldOp::Removal, err)) return Error(win::folderInUseMessage(top));
  return last;
}

namespace {

// Starts the listing of the folder the pattern is in. A folder being removed
// at that moment can answer for a short while with a sharing violation (its
// remover holds it open for deletion; Wine's FindFirstFileExW asks for no
// delete sharing) or, under Wine, an invalid name once its entry is half
// gone: those are asked again for a moment, until the folder lists or is
// gone, so that a fault that lasts is still reported as itself.
HANDLE findFirst(const std::wstring& pattern, WIN32_FIND_DATAW& fd, DWORD& err) {
  constexpr int kRetries = 8;  // about a quarter of a second in all
  HANDLE find = INVALID_HANDLE_VALUE;
  err = retryBriefFailures(
      kRetries,
      [&] {
        find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
        return find != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : ::GetLastError();
      },
      [](DWORD e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_INVALID_NAME; });
  if (win::deletePending(err)) err = ERROR_PATH_NOT_FOUND;
  return find;
}

}  // namespace

Result<std::vector<DirEntry>> listDir(std::string_view path) {
  const std::wstring wp = widePath(path);
  WIN32_FIND_DATAW fd;
  DWORD err = 0;
  HANDLE find = findFirst(childPattern(wp), fd, err);
  std::vector<DirEntry> out;
  if (find == INVALID_HANDLE_VALUE) {
    // Only a missing folder is "not found", also one removed while it was
    // asked for; an entry that is there but is no folder (a file named like
    // one) is a failure of its own. A folder with nothing in it at all (a
    // volume root) matches no name.
    auto st = lstatEntry(path);
    if (st && !st->exists) return win::sysError("open", path, ERROR_PATH_NOT_FOUND);
    if (st) {
      auto followed = statEntry(path);
      if (!followed && followed.error().notFound()) return followed.error();
      if (followed && followed->isDir && err == ERROR_FILE_NOT_FOUND) return out;
      if (followed && !followed->isDir) return Error("open " + std::string(path) + ": not a folder");
    }
    return win::sysError("open", path, err);
  }
  do {
    if (dotName(fd.cFileName)) continue;
    DWORD tag = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
    out.push_back(DirEntry{
        win::toUtf8(fd.cFileName),
        fromAttributes(fd.dwFileAttributes, tag, sizeOf(fd.nFileSizeHigh, fd.nFileSizeLow), fd.ftLastWriteTime, true)});
  } while (::FindNextFileW(find, &fd));
  err = ::GetLastError();
  ::FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return win::sysError("readdir", path, err);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace ovk::platform
