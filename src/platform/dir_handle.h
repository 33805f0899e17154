// An open folder, used so that a file created in it and later renamed in it
// stays in that very folder, whatever its path comes to name in between
// (the folder moved away and a link put in its place).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"
#include "platform/owned.h"

namespace ovk::platform {

struct DirHandleTraits {
  // The system's handle of an open folder, whatever its kind (a descriptor
  // or a Windows HANDLE both fit).
  using Handle = std::intptr_t;
  static constexpr Handle kEmpty = -1;
  static Handle adopt(Handle h) { return h; }
  static void close(Handle h);  // each system's own
};

class DirHandle {
 public:
  // Opens the folder at path; a final link is refused, not followed.
  static Result<DirHandle> open(std::string_view path);

  DirHandle() = default;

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
  std::intptr_t native() const { return native_.get(); }

  Owned<DirHandleTraits> native_;
  std::string path_;
};

}  // namespace ovk::platform
