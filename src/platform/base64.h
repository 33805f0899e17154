// Base64 (RFC 4648, padded, one line) behind the platform seam, as SHA-256 is:
// the system's own encoder (CryptBinaryToStringA on Windows, OpenSSL's
// libcrypto on Linux). PowerShell's -EncodedCommand takes it.
#pragma once
#include <string>
#include <string_view>

namespace ovk::platform {

std::string base64Encode(std::string_view bytes);

}  // namespace ovk::platform
