// A file held open by another program, as an editor or a virus scanner does
// on a player's machine. On Windows it is opened the way such programs open
// it, sharing reads but neither writes nor deletion, so the file can be
// neither replaced nor removed while held; Linux has no such lock, and
// there the file is simply open and nothing is blocked.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include "platform/windows/win32.h"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace ovk::test {

class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path) {
#ifdef _WIN32
    handle_ = ::CreateFileW(platform::win::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path << ": " << platform::win::systemMessage(::GetLastError());
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
#endif
  }
  ~HeldOpen() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  // Whether the file can be replaced or removed while it is held.
#ifdef _WIN32
  static constexpr bool kBlocksReplace = true;
#else
  static constexpr bool kBlocksReplace = false;
#endif

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// A file nothing can replace for now, not even an administrator: held open
// without delete sharing on Windows; on Linux marked immutable, where the
// file system and the user allow it (held() is false otherwise, and the
// test skips). release() or the end of the object lets go.
class UnreplaceableFile {
 public:
  explicit UnreplaceableFile(const std::string& path) {
#ifdef _WIN32
    held_.emplace(path);
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      held_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
      flags_ = flags & ~FS_IMMUTABLE_FL;
    }
#endif
  }
  ~UnreplaceableFile() { release(); }
  UnreplaceableFile(const UnreplaceableFile&) = delete;
  UnreplaceableFile& operator=(const UnreplaceableFile&) = delete;

  bool held() const {
#ifdef _WIN32
    return held_.has_value();
#else
    return held_;
#endif
  }

  void release() {
#ifdef _WIN32
    held_.reset();
#else
    if (held_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    held_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
  }

 private:
#ifdef _WIN32
  std::optional<HeldOpen> held_;
#else
  int fd_ = -1;
  int flags_ = 0;
  bool held_ = false;
#endif
};

}  // namespace ovk::test
