// SHA-256 through the system's CNG provider (bcrypt.dll).
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace ovk::platform {

struct Sha256::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

namespace {
constexpr ULONG kDigestSize = 32;
bool succeeded(NTSTATUS s) { return s >= 0; }
}  // namespace

// The && skips BCryptCreateHash when the provider does not open, so hash stays null and ok is
// false.
Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok = succeeded(BCryptOpenAlgorithmProvider(&state_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
               succeeded(BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

// The hash object goes before the provider it was created from; the null checks cover a
// constructor that got only part of the way.
Sha256::~Sha256() {
  if (state_->hash) BCryptDestroyHash(state_->hash);
  if (state_->alg) BCryptCloseAlgorithmProvider(state_->alg, 0);
}

void Sha256::update(std::string_view bytes) {
  // BCryptHashData takes a ULONG count: large buffers go in slices.
  while (state_->ok && !bytes.empty()) {
    // At most 1 GiB goes in per pass: a 2.5 GiB buffer takes three, of 1, 1 and 0.5 GiB.
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    auto* p = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (!succeeded(BCryptHashData(state_->hash, p, n, 0))) state_->ok = false;
    bytes.remove_prefix(n);
  }
}

Result<std::string> Sha256::hexDigest() {
  unsigned char digest[kDigestSize];
  if (!state_->ok || !succeeded(BCryptFinishHash(state_->hash, digest, kDigestSize, 0)))
    return Error("SHA-256 tidak tersedia");
  // A finished CNG hash takes no more data, so from here update does nothing and a second
  // hexDigest returns the error.
  state_->ok = false;
  return hexBytes(digest, kDigestSize);
}

}  // namespace ovk::platform
