// What an open file does the same on every platform: it moves, and it
// closes when it goes away; and the random part of new unique names.
#include <random>

#include "platform/fs.h"

namespace ovk::platform {

File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    (void)close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

File::~File() { (void)close(); }

std::uint32_t randomU32() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<std::uint32_t>(gen());
}

}  // namespace ovk::platform
