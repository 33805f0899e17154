// The progress line of long work: bytes and files done, rate and time left,
// redrawn in place at most a few times a second. Silent unless standard
// error is a terminal, so that scripts and logs get only the messages.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace ovk::admin {

class Progress {
 public:
  Progress(std::string what, std::uint64_t totalBytes, std::uint64_t totalFiles);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void addBytes(std::uint64_t n);
  void fileDone();
  // Ends the line; nothing more is drawn.
  void finish();

 private:
  void draw(bool force);

  std::string what_;
  std::uint64_t totalBytes_;
  std::uint64_t totalFiles_;
  std::uint64_t bytes_ = 0;
  std::uint64_t files_ = 0;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// 1536 -> "1.5 KiB".
std::string humanBytes(double bytes);

}  // namespace ovk::admin
