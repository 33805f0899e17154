// A lock file that tells whether the work it stands for is still alive. One
// open handle of one process holds it at a time, and the system lets go of it
// when that process ends, however it ends; so a lock that can be taken is
// proof that its owner is gone. The file also keeps a short note about the
// work, which outlives the owner.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::platform {

class OwnerLock {
 public:
  // Creates the file at path and holds it. Nothing when the name is taken:
  // an entry of that name exists, or another process took or removed the
  // new file before we held it. The caller then tries another name.
  static Result<std::optional<OwnerLock>> create(std::string_view path);
  // Takes the existing lock file at path when no process holds it. Nothing
  // when a process holds it, when there is no such file, or when the file
  // was removed or replaced while it was being taken.
  static Result<std::optional<OwnerLock>> tryTake(std::string_view path);

  OwnerLock() = default;
  OwnerLock(OwnerLock&&) noexcept = default;
  OwnerLock& operator=(OwnerLock&&) noexcept = default;
  ~OwnerLock() = default;  // closing the handle lets go of the lock

  bool held() const { return file_.isOpen(); }
  const std::string& path() const { return file_.path(); }

  // The note, read and replaced whole (a few bytes).
  Result<std::string> note();
  Status setNote(std::string_view text);
  // Removes the file while still holding it, then lets go.
  Status remove();
  // Lets go, leaving the file and its note.
  void release() { (void)file_.close(); }

 private:
  explicit OwnerLock(File file) : file_(std::move(file)) {}
  File file_;
};

}  // namespace ovk::platform
