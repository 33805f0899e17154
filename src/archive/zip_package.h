// Reading a package: a ZIP whose every entry is judged from its headers
// before a single byte is written, then unpacked on every core. Where an
// entry lands, and which names count as the same, is the caller's rule.
#pragma once
#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancel.h"
#include "common/result.h"

namespace ovk::archive {

inline constexpr std::string_view kMsgTooManyEntries = "Terlalu banyak file dalam paket.";
inline constexpr std::string_view kMsgTooLargeExtracted = "Paket terlalu besar setelah ekstraksi.";
inline constexpr std::string_view kMsgBadRatio = "Rasio kompresi paket tidak wajar.";
inline constexpr std::string_view kMsgForbiddenType = "Paket berisi jenis file yang dilarang.";
inline constexpr std::string_view kMsgDuplicatePath = "Paket memiliki path duplikat.";
inline constexpr std::string_view kMsgEntrySize = "Ukuran isi ZIP tidak cocok.";
inline constexpr std::string_view kMsgUnpackCanceled = "Pemasangan dibatalkan.";

inline constexpr std::uint64_t kMaxPackageEntries = 1000000;
inline constexpr std::uint64_t kMaxExtractedBytes = 214748364800;  // 200 GiB
inline constexpr std::uint64_t kRatioCheckAbove = 67108864;        // 64 MiB
inline constexpr std::uint64_t kMaxCompressionRatio = 1000;

// The caller's rule for an entry name (as the archive gives it): a path or
// a key, or the error that refuses the package.
using NameRule = std::function<Result<std::string>(std::string_view name)>;
// The caller's rule for a folder entries are written into.
using FolderRule = std::function<Status(const std::string& folder)>;

struct PlannedEntry {
  bool isDir = false;
  std::uint64_t size = 0;
};

class ZipPackage {
 public:
  static Result<ZipPackage> open(std::string_view path);

  ZipPackage(ZipPackage&& other) noexcept;
  ZipPackage& operator=(ZipPackage&&) = delete;
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;
  ~ZipPackage();

  // The header pass: entry count, names, duplicates, entry types (links,
  // pipes, devices and sockets are refused), sizes and compression ratio.
  // keyOf(name) refuses a name or gives the key under which two entries
  // would land on the same item. Nothing is written and nothing decompressed.
  // Of several bad entries, the first in the archive decides the error.
  Result<std::vector<PlannedEntry>> validate(const NameRule& keyOf);

  // Writes every entry of the plan (from validate) at pathOf(name): folders
  // with their parents (0700), files created or truncated (0600) but never
  // through a final link, each checked against its declared size and its
  // CRC-32. checkFolder judges each folder once it is made, before a file
  // is written into it (once per folder and worker, not once per file). A
  // cancelled token stops the work between entries.
  Status extract(const std::vector<PlannedEntry>& plan, const NameRule& pathOf, const FolderRule& checkFolder,
                 const CancelToken& cancel);

 private:
  ZipPackage(std::string path, zip_t* z) : path_(std::move(path)), z_(z) {}

  std::string path_;
  zip_t* z_ = nullptr;
};

}  // namespace ovk::archive
