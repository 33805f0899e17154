// Text rules the system owns: Unicode case mapping comes from its tables.
#pragma once
#include <string>
#include <string_view>

namespace ovk::platform {

// The text lower-cased by Unicode's simple case mapping, UTF-8 in and out; a
// byte that is not part of valid UTF-8 stands for itself.
std::string lowerCaseUTF8(std::string_view text);

}  // namespace ovk::platform
