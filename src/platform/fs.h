// File-system effects behind one seam (POSIX implementation in posix/).
// Error texts are the platform's own, as "op path: reason"; a missing entry
// carries ErrorKind::NotFound.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ovk::platform {

struct EntryStatus {
  bool exists = false;
  bool isSymlink = false;
  bool isReparsePoint = false;  // never set on POSIX (no reparse points there)
  bool isDir = false;
  bool isRegular = false;  // a plain file: not a folder, link, device, pipe or socket
  std::uint64_t size = 0;
  std::int64_t mtimeMs = 0;  // modification time, Unix milliseconds
  std::uint32_t mode = 0;    // permission bits
};

// Status without following a final symbolic link. A missing entry is not an
// error: it answers exists == false. Other failures are errors.
Result<EntryStatus> lstatEntry(std::string_view path);
// Status following links; a missing entry (or dangling link) is a NotFound error.
Result<EntryStatus> statEntry(std::string_view path);

// An open file, closed when the object goes away.
class File {
 public:
  File() = default;
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

  Status writeAll(std::string_view bytes);
  Status sync();   // flush to stable storage
  Status close();  // reports the close error; idempotent
  Result<std::size_t> read(char* buf, std::size_t n);  // 0 at the end
  // Positional I/O; the file position is left alone, so readers that seek
  // about (minidumps, archives) need no shared cursor.
  Result<std::size_t> readAt(std::uint64_t offset, char* buf, std::size_t n);  // 0 at the end
  Status writeAt(std::uint64_t offset, std::string_view bytes);
  // Status of the open file itself (what was opened, not what the path names now).
  Result<EntryStatus> stat() const;
  Result<std::uint64_t> size() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// ReadNoFollow reads like Read but refuses a final link instead of reading
// what it points to (ErrorKind::NotRegular), for trees walked without
// following links whose files are opened later by path.
enum class OpenMode { Read, ReadNoFollow, Append, Truncate };
// createMode: permission bits of a file the call creates. Reading never waits
// for a pipe's writer; writing never goes through a final link.
Result<File> openFile(std::string_view path, OpenMode mode, std::uint32_t createMode = 0644);

// Creates a new file in dir named prefix + random digits + suffix, exclusively
// (never an existing entry), with the given permissions (the umask applies).
Result<File> createUniqueFile(std::string_view dir, std::string_view prefix, std::string_view suffix,
                              std::uint32_t mode = 0600);
// The same for a folder (permissions 0700); returns its path.
Result<std::string> createUniqueDir(std::string_view dir, std::string_view prefix);

// Reads the whole of a plain file, judged on the opened descriptor: a final
// link, a pipe, a folder or a device is an ErrorKind::NotRegular error (a pipe
// is never waited on), more than limit bytes an ErrorKind::TooLarge one.
Result<std::string> readFile(std::string_view path, std::uint64_t limit = UINT64_MAX);

// Replaces `to` by `from` in one step.
Status renameReplace(std::string_view from, std::string_view to);
// Makes a completed rename in dir durable.
Status syncDir(std::string_view dir);
Status removeFile(std::string_view path);  // a missing file is not an error
Status makeDirs(std::string_view path, std::uint32_t mode = 0755);
// One new folder; an existing entry of that name is an error.
Status createDir(std::string_view path, std::uint32_t mode = 0700);
Status removeAll(std::string_view path);  // never follows links; missing is fine

struct DirEntry {
  std::string name;
  EntryStatus status;  // without following links
};
// Entries of a folder sorted by name (byte order), without "." and "..".
// Entries removed while the folder is read are left out. Only a missing
// folder is a NotFound error; an entry that is no folder is another failure.
Result<std::vector<DirEntry>> listDir(std::string_view path);

// Random digits for unique names (not for secrets).
std::uint32_t randomU32();

}  // namespace ovk::platform
