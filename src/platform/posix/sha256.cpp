// SHA-256 through OpenSSL's EVP interface.
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace ovk::platform {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  // True while the context can take bytes; a failed step clears it for good, and the failure
  // surfaces only in hexDigest.
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  state_->ok = state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(std::string_view bytes) {
  if (state_->ok && EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) state_->ok = false;
}

Result<std::string> Sha256::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->ctx, digest, &len) != 1) return Error("SHA-256 tidak tersedia");
  // A finalized context takes no more data, so later updates are ignored and a second hexDigest
  // returns the error.
  state_->ok = false;
  return hexBytes(digest, len);
}

}  // namespace ovk::platform
