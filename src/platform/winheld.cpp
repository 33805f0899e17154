/*
 * Tells failures worth retrying from lasting ones, spaces the retries and words the final message;
 * it keeps no state, so the caller counts attempts and time.
 */
#include "platform/winheld.h"

#include <algorithm>

namespace ovk::platform::win {

namespace {
// winerror.h's numbers, spelled here so that the rule builds everywhere.
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kSharingViolation = 32;
constexpr unsigned long kLockViolation = 33;
constexpr unsigned long kDirNotEmpty = 145;
}  // namespace

bool heldByAnother(HeldOp op, unsigned long err) {
  if (err == kSharingViolation || err == kLockViolation) return true;
  return op == HeldOp::Rename ? err == kAccessDenied : err == kDirNotEmpty;
}

// The clamp bounds the shift: attempt 3 gives 8 ms, 7 and above give 128, and a negative one gives
// 1.
std::chrono::milliseconds heldPause(int attempt) { return std::chrono::milliseconds(1 << std::clamp(attempt, 0, 7)); }

std::string folderInUseMessage(std::string_view folder) {
  return "File di folder " + std::string(folder) +
         " masih dipakai program lain (misalnya antivirus atau jendela Explorer). Tunggu sebentar atau tutup "
         "program itu, lalu coba lagi.";
}

}  // namespace ovk::platform::win
