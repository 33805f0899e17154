// An open folder, used so that a file created in it and later renamed in it
// stays in that very folder, whatever its path comes to name in between
// (the folder moved away and a link put in its place).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::platform {

class DirHandle {
 public:
  // Opens the folder at path; a final link is refused, not followed.
  static Result<DirHandle> open(std::string_view path);

  DirHandle() = default;
  DirHandle(DirHandle&& o) noexcept;
  DirHandle& operator=(DirHandle&& o) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();

  const std::string& path() const { return path_; }

  // A new file named prefix + random digits + suffix in this folder, created
  // exclusively with the given permissions (the umask applies). Its path()
  // is the folder's path joined with the name, for messages.
  Result<File> createUniqueFile(std::string_view prefix, std::string_view suffix, std::uint32_t mode = 0600);
  // Replaces the item `to` by the item `from`, both names in this folder.
  Status renameReplace(std::string_view from, std::string_view to);
  // Removes the file `name`; a missing file is not an error.
  Status removeFile(std::string_view name);
  // Makes completed renames in the folder durable.
  Status sync();

 private:
  DirHandle(std::intptr_t native, std::string path) : native_(native), path_(std::move(path)) {}
  // The system's handle of the open folder, whatever its kind (a descriptor
  // or a Windows HANDLE both fit); -1 when none is open.
  std::intptr_t native_ = -1;
  std::string path_;
};

}  // namespace ovk::platform
