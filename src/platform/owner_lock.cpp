// What the owner lock does the same on every platform: the note is read
// through the held handle, and the file is removed by name while still held
// (Windows, like POSIX, lets a file open with delete sharing be removed).
#include "platform/owner_lock.h"

#include <cstdint>

namespace ovk::platform {

Result<std::string> OwnerLock::note() {
  std::string out;
  char buf[256];
  for (std::uint64_t at = 0;;) {
    auto n = file_.readAt(at, buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
    at += *n;
  }
}

Status OwnerLock::remove() {
  Status st = removeFile(file_.path());
  release();
  return st;
}

}  // namespace ovk::platform
