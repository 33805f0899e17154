// Base64 through CryptoAPI's CryptBinaryToStringA: padded, and with
// CRYPT_STRING_NOCRLF on one line, as PowerShell's -EncodedCommand wants.
#include "platform/base64.h"

#include <climits>
#include <new>

// clang-format off
#include "platform/windows/win32.h"  // windows.h, which wincrypt.h builds on
#include <wincrypt.h>
// clang-format on

namespace ovk::platform {

std::string base64Encode(std::string_view bytes) {
  constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  std::string out;
  // The call counts in DWORD; a longer input goes in whole groups of three
  // bytes, so the pieces join into one text.
  constexpr std::size_t kPiece = (std::size_t{UINT_MAX} / 4 / 3) * 3;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    const auto* in = reinterpret_cast<const BYTE*>(piece.data());
    const auto inLen = static_cast<DWORD>(piece.size());
    DWORD n = 0;
    // Only an allocation failure makes either call fail for valid flags.
    if (!::CryptBinaryToStringA(in, inLen, kFlags, nullptr, &n)) throw std::bad_alloc();
    const std::size_t at = out.size();
    out.resize(at + n);  // n counts the terminating NUL
    if (!::CryptBinaryToStringA(in, inLen, kFlags, out.data() + at, &n)) throw std::bad_alloc();
    out.resize(at + n);  // now without the NUL
    bytes.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace ovk::platform
