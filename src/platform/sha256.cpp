/*
 * Writes raw bytes as lower-case hexadecimal, and hashes one whole buffer through a Sha256 made
 * for that call.
 */
#include "platform/sha256.h"

namespace ovk::platform {

std::string hexBytes(const unsigned char* bytes, std::size_t n) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: 0xA7 gives "a7".
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

Result<std::string> sha256Hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.hexDigest();
}

}  // namespace ovk::platform
