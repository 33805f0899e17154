/*
 * Checks a package file in order of cost: path guard, file type, size, and only then the hash,
 * read through the same open file that gave the size.
 */
#include "servercache/verify.h"

#include <vector>

#include "common/text.h"
#include "pathguard/cache_paths.h"
#include "platform/sha256.h"

namespace ovk::servercache {

Result<std::string> cacheSHA256(platform::File& file) {
  platform::Sha256 hash;
  std::vector<char> buf(1 << 20);
  for (;;) {
    auto n = file.read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    hash.update(std::string_view(buf.data(), *n));
  }
  return hash.hexDigest();
}

Status cacheVerify(std::string_view path, const cacheManifest& m) {
  if (auto st = pathguard::cacheSafePath(path); !st) return st;
  // Examined before opening: opening a pipe or device for reading could block
  // or have effects.
  auto st = platform::lstatEntry(path);
  if (!st) return st.error();
  // lstatEntry reports a missing path as a success with exists false, so the error to return is
  // taken from statEntry.
  if (!st->exists) return platform::statEntry(path).error();
  if (!st->isRegular) return Error(kMsgSizeMismatch);
  auto file = platform::openFile(path, platform::OpenMode::Read);
  if (!file) return file.error();
  auto size = file->size();
  if (!size) return size.error();
  if (static_cast<std::int64_t>(*size) != m.Size) return Error(kMsgSizeMismatch);

  auto got = cacheSHA256(*file);
  if (!got) return got.error();
  // The computed digest is in lower case, so a manifest hash written in capitals must be lowered
  // to match.
  std::string want = lowerASCII(m.SHA256);
  if (*got != want) return Error(kMsgHashMismatch);
  return {};
}

}  // namespace ovk::servercache
