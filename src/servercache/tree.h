// Measuring and walking the folders the cache tools own or clean.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgUnsupportedFileType = "Jenis file cache tidak didukung.";

// Total bytes of the regular files under dir. A missing folder measures 0.
// Every item must pass cacheSafePath; anything that is neither a folder nor
// a regular file fails the walk.
Result<std::uint64_t> cacheTreeSize(std::string_view dir);

// The size the file system reports for path; 0 when it cannot be examined.
std::int64_t cacheFileSize(std::string_view path);

// Visits every item below root (root itself excluded) in lexical order, each
// folder before its contents, never following links. rel is the item's path
// relative to root with "/" between elements. A visitor error ends the walk.
// Items that vanish during the walk are skipped.
struct TreeItem {
  std::string path;
  std::string rel;
  bool isDir = false;
  bool isRegular = false;
  std::uint64_t size = 0;
};
Status cacheWalk(std::string_view root, const std::function<Status(const TreeItem&)>& visit);

}  // namespace ovk::servercache
