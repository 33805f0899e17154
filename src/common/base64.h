// Base64 (RFC 4648, with padding), for PowerShell's -EncodedCommand.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ovk {

std::string base64Encode(std::string_view bytes);
// Nothing when the text is not padded base64 (whitespace is not skipped).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace ovk
