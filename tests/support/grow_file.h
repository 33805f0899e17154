// Grows a file to a length without writing the bytes (a hole where the file
// system has them): a large file for a test at no cost in time or disk.
// MinGW's truncate first asks the drive for free space and fails with "File
// too large" when Wine answers low for a moment, so Windows moves the end of
// the file itself.
#pragma once
#include <cstdint>
#include <string>

#ifdef _WIN32
#include "platform/windows/win32.h"
#else
#include <unistd.h>
#endif

namespace ovk::test {

inline bool growFile(const std::string& path, std::uint64_t length) {
#ifdef _WIN32
  platform::win::UniqueHandle f(::CreateFileW(platform::win::widePath(path).c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  return f && ::SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(f.get());
#else
  return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
#endif
}

}  // namespace ovk::test
