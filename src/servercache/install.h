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

#include "archive/zip_package.h"
#include "common/cancel.h"
#include "common/clock.h"
#include "common/result.h"
#include "servercache/manifest.h"

namespace ovk::servercache {

// The package rules are the archive reader's; their names here are the ones
// the cache tools know.
inline constexpr std::string_view kMsgTooManyEntries = archive::kMsgTooManyEntries;
inline constexpr std::string_view kMsgTooLargeExtracted = archive::kMsgTooLargeExtracted;
inline constexpr std::string_view kMsgBadRatio = archive::kMsgBadRatio;
inline constexpr std::string_view kMsgForbiddenType = archive::kMsgForbiddenType;
inline constexpr std::string_view kMsgDuplicatePath = archive::kMsgDuplicatePath;
inline constexpr std::string_view kMsgEntrySize = archive::kMsgEntrySize;
inline constexpr std::string_view kMsgSwapAndRestore = "Pemasangan gagal: %v; pemulihan gagal: %v; backup: %s";

inline constexpr std::uint64_t kMaxPackageEntries = archive::kMaxPackageEntries;
inline constexpr std::uint64_t kMaxExtractedBytes = archive::kMaxExtractedBytes;
inline constexpr std::uint64_t kRatioCheckAbove = archive::kRatioCheckAbove;
inline constexpr std::uint64_t kMaxCompressionRatio = archive::kMaxCompressionRatio;

// FiveM's private server cache, relative to the FiveM application folder.
inline constexpr std::string_view kServerCacheRel = "data/server-cache-priv";
inline constexpr std::string_view kStagePrefix = ".ovk-cache-stage-";
inline constexpr std::string_view kBackupInfix = ".ovk-backup-";

// Nothing when FiveM is surely closed.
using ClosedCheck = std::function<Status()>;

// Verifies the package, validates every entry header, builds the stage, asks
// closedCheck (once, right before the swap) and swaps it in. On any failure
// before the swap the target is untouched and no stage is left behind. A
// cancelled token stops the work before the swap.
Status cacheInstall(std::string_view appDir, std::string_view packagePath, const cacheManifest& m,
                    const ClosedCheck& closedCheck, const WallClock& clock = systemWallClock(),
                    const CancelToken& cancel = CancelToken());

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
