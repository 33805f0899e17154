// Owns one file descriptor and closes it when dropped.
#pragma once
#include <unistd.h>

#include "platform/owned.h"

namespace ovk::platform {

struct FdTraits : NumberHandle {
  using Handle = int;
  static void close(int fd) { ::close(fd); }
};
using UniqueFd = Owned<FdTraits>;

}  // namespace ovk::platform
