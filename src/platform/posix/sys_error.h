// The failure of a system call on a file or folder, as one line: the
// operation, the path and the system's reason ("open /x/y: Permission denied").
#pragma once
#include <string_view>

#include "common/result.h"

namespace ovk::platform {

// A missing entry or a missing folder on its way is ErrorKind::NotFound.
Error sysError(std::string_view op, std::string_view path, int err);

}  // namespace ovk::platform
