// The package's verification against its manifest: the exact size, then one
// streaming SHA-256 pass. The download ends with it and the installation
// starts with it, so a package is never unpacked on the word of a file's
// length.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"
#include "servercache/manifest.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgSizeMismatch = "Ukuran paket cache tidak cocok.";
inline constexpr std::string_view kMsgHashMismatch =
    "SHA-256 paket cache tidak cocok. Hapus paket ini lalu unduh kembali.";

// Size, then one streaming SHA-256 pass. Never deletes the file.
Status cacheVerify(std::string_view path, const cacheManifest& m);

// SHA-256 of everything left to read in the file, as 64 lower-case
// hexadecimal digits.
Result<std::string> cacheSHA256(platform::File& file);

}  // namespace ovk::servercache
