// Installing a downloaded package into FiveM's private server cache folder.
// The live folder is never edited in place: the complete new tree (old files
// plus the package) is built in a stage folder beside it and swapped in.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "servercache/manifest.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgTooManyEntries = "Terlalu banyak file dalam paket.";
inline constexpr std::string_view kMsgTooLargeExtracted = "Paket terlalu besar setelah ekstraksi.";
inline constexpr std::string_view kMsgBadRatio = "Rasio kompresi paket tidak wajar.";
inline constexpr std::string_view kMsgForbiddenType = "Paket berisi jenis file yang dilarang.";
inline constexpr std::string_view kMsgDuplicatePath = "Paket memiliki path duplikat.";
inline constexpr std::string_view kMsgEntrySize = "Ukuran isi ZIP tidak cocok.";
inline constexpr std::string_view kMsgSwapAndRestore = "Pemasangan gagal: %v; pemulihan gagal: %v; backup: %s";

inline constexpr std::uint64_t kMaxPackageEntries = 1000000;
inline constexpr std::uint64_t kMaxExtractedBytes = 214748364800;  // 200 GiB
inline constexpr std::uint64_t kRatioCheckAbove = 67108864;        // 64 MiB
inline constexpr std::uint64_t kMaxCompressionRatio = 1000;

// FiveM's private server cache, relative to the FiveM application folder.
inline constexpr std::string_view kServerCacheRel = "data/server-cache-priv";
inline constexpr std::string_view kStagePrefix = ".ovk-cache-stage-";
inline constexpr std::string_view kBackupInfix = ".ovk-backup-";

// Nothing when FiveM is surely closed.
using ClosedCheck = std::function<Status()>;

// Verifies the package, validates every entry header, builds the stage and
// swaps it in. On any failure before the swap the target is untouched and no
// stage is left behind.
Status cacheInstall(std::string_view appDir, std::string_view packagePath, const cacheManifest& m,
                    const ClosedCheck& closedCheck, const WallClock& clock = systemWallClock());

// The header-only checks an installation makes before it writes anything
// (entry count, names, duplicates, entry types, sizes, compression ratio),
// for the package at packagePath as if it were installed into the folder
// target. Nothing is written and no entry is decompressed; target need not
// exist (any absolute folder free of links will do when the package is only
// being judged). The messages are the installation's own.
Status cacheValidatePackage(std::string_view packagePath, std::string_view target);

// Copies one file's bytes (no times, no attributes, no flush).
Status cacheCopyFile(std::string_view src, std::string_view dst);

// target + ".ovk-backup-" + UTC time as 20240131T235959.123456789.
std::string cacheBackupPath(std::string_view target, std::chrono::system_clock::time_point t);

// The destination key used for duplicate detection: the path lower-cased
// (Unicode simple case mapping for UTF-8 names, bytes kept otherwise).
std::string cacheFoldCase(std::string_view path);

}  // namespace ovk::servercache
