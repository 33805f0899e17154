// A package to download: random bytes, their SHA-256 and a manifest for them.
#pragma once
#include <openssl/evp.h>

#include <random>
#include <string>

#include "servercache/manifest.h"

namespace ovk::test {

// Returns lower-case hex, high half of the byte first: 0xAF becomes "af", and the 32-byte digest
// becomes 64 characters.
inline std::string sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// The same seed gives the same bytes on each platform, because the standard fixes mt19937's
// sequence; a draw contributes its low byte.
inline std::string randomBytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// Size and hash are taken from the package, so a test that wants a mismatch must change the
// result.
inline servercache::cacheManifest manifestFor(std::string_view package, std::string url) {
  servercache::cacheManifest m;
  m.Version = "2026.12.1";
  m.Updated = "2026-12-15T10:00:00Z";
  m.Size = static_cast<std::int64_t>(package.size());
  m.URL = std::move(url);
  m.SHA256 = sha256Hex(package);
  return m;
}

}  // namespace ovk::test
