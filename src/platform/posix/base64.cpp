// Base64 through OpenSSL's EVP_EncodeBlock (one line, padded, no newline).
#include "platform/base64.h"

#include <openssl/evp.h>

#include <climits>

namespace ovk::platform {

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // EVP_EncodeBlock counts in int; a longer input goes in whole groups of
  // three bytes, so the pieces join into one text.
  constexpr std::size_t kPiece = (INT_MAX / 4 / 3) * 3;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    const std::size_t at = out.size();
    out.resize(at + 4 * ((piece.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                  reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
    out.resize(at + static_cast<std::size_t>(n));
    bytes.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace ovk::platform
