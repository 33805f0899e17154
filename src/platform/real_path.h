// The one path an existing entry has once every link, junction and ".." on
// the way is followed: what the admin tools judge a folder by.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

namespace ovk::platform {

// Absolute; a missing entry is an ErrorKind::NotFound error.
Result<std::string> realPath(std::string_view path);

}  // namespace ovk::platform
