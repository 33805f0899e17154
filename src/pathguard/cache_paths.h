// The two guards every file operation of the server cache, cleaning and crash
// tools passes. Paths are judged in Windows terms on every platform (the
// package may be installed on Windows too), with the running platform's
// link tests.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

namespace ovk::pathguard {

inline constexpr std::string_view kMsgCacheNotLocal = "Lokasi cache harus lokal dan absolut.";
inline constexpr std::string_view kMsgCacheSymlink = "Symlink/junction tidak diizinkan: ";  // + path
inline constexpr std::string_view kMsgCacheReparse = "Reparse point tidak diizinkan: ";     // + path
inline constexpr std::string_view kMsgNameInvalid = "Path paket tidak valid.";
inline constexpr std::string_view kMsgNameUnsafe = "Nama file paket tidak aman untuk Windows.";
inline constexpr std::string_view kMsgNameEscapes = "Path keluar dari folder tujuan.";

// No error when path is a local absolute path with no symbolic link, junction
// or other reparse point on any existing item from the path up to the root.
// Items still to be created are fine.
Status cacheSafePath(std::string_view path);

// Joins a relative name (ZIP entry name, crash dump name, or one of our own
// relative folder names such as "data/server-cache-priv"; "/" and "\" both
// separate) under base, refusing names that are unsafe on Windows, that leave
// base or land on it, and results that fail cacheSafePath. Gives the joined
// absolute path in the running platform's syntax.
Result<std::string> cacheWithin(std::string_view base, std::string_view name);

// cacheWithin without the link test of the result: the name rules and the
// join alone, for callers that test for links themselves (a folder once
// rather than each file in it).
Result<std::string> cacheJoinName(std::string_view base, std::string_view name);

// The name test alone (steps that need no file system), for callers that
// validate a whole archive before touching the disk.
Status cacheCheckName(std::string_view name);

}  // namespace ovk::pathguard
