// SHA-256 behind the platform seam: the system's own implementation (CNG on
// Windows, OpenSSL's libcrypto on Linux), so the core never names a crypto
// library. Digests come out as 64 lower-case hexadecimal digits.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ovk::platform {

class Sha256 {
 public:
  // A failure to set up the hash (no provider) is reported by hexDigest.
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  Result<std::string> hexDigest();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The digest of one buffer.
Result<std::string> sha256Hex(std::string_view bytes);

// Lower-case hexadecimal of raw bytes (shared by both implementations).
std::string hexBytes(const unsigned char* bytes, std::size_t n);

}  // namespace ovk::platform
