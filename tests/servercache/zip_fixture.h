// The installation tests' packages: real ZIP archives (zip_writer.h), the
// manifest that makes a written package verifiable, and the tree it leaves.
#pragma once
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

#include "platform/fs.h"
#include "servercache/manifest.h"
#include "tree_snapshot.h"
#include "zip_writer.h"

namespace ovk::test {

inline std::string sha256Hex(const std::string& path) {
  auto bytes = platform::readFile(path);
  if (!bytes) throw std::runtime_error("read failed");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes->data(), bytes->size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// A manifest that the package file at path passes.
inline servercache::cacheManifest manifestFor(const std::string& path, std::string version = "1.0.0") {
  auto st = platform::statEntry(path);
  if (!st) throw std::runtime_error("stat failed");
  servercache::cacheManifest m;
  m.Version = std::move(version);
  m.Updated = "2026-12-01";
  m.Size = static_cast<std::int64_t>(st->size);
  m.URL = "https://cdn.example.com/pkg.zip";
  m.SHA256 = sha256Hex(path);
  return m;
}

}  // namespace ovk::test
