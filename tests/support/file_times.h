// Sets a file's modification time, to the second and beyond, on either
// system (std::filesystem: utimensat on Linux, SetFileTime on Windows).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace ovk::test {

inline void setModified(const std::string& path, std::time_t sec, long nsec = 0) {
  using namespace std::chrono;
  const auto when = system_clock::from_time_t(sec) + duration_cast<system_clock::duration>(nanoseconds(nsec));
  std::error_code ec;
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));  // UTF-8 on either system
  std::filesystem::last_write_time(p, file_clock::from_sys(when), ec);
  ASSERT_FALSE(ec) << path << ": " << ec.message();
}

}  // namespace ovk::test
