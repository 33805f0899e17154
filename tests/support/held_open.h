// A file held open by another program, as an editor or a virus scanner does
// on a player's machine. On Windows it is opened the way such programs open
// it, sharing reads but neither writes nor deletion, so the file can be
// neither replaced nor removed while held; Linux has no such lock, and
// there the file is simply open and nothing is blocked.
#pragma once
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include "platform/windows/win32.h"
#else
#include <fcntl.h>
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

}  // namespace ovk::test
