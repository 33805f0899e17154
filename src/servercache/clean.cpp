/*
 * Measures and empties a fixed table of folders under the application folder. Both operations
 * resolve each relative folder through pathguard::cacheWithin and walk it with cacheTreeSize;
 * clearing gathers the resulting paths first and deletes in a second pass.
 */
#include "servercache/clean.h"

#include "pathguard/cache_paths.h"
#include "platform/fs.h"
#include "servercache/tree.h"

namespace ovk::servercache {

const std::vector<CleanKind>& cacheCleanTargets() {
  static const std::vector<CleanKind> kinds = {
      {"fivem", {"data/cache", "data/nui-storage"}},
      {"server", {"data/server-cache", "data/server-cache-priv"}},
  };
  return kinds;
}

Result<nlohmann::json> cacheSizes(std::string_view appDir) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& kind : cacheCleanTargets()) {
    std::uint64_t total = 0;
    for (auto rel : kind.folders) {
      auto path = pathguard::cacheWithin(appDir, rel);
      if (!path) return path.error();
      auto size = cacheTreeSize(*path);
      if (!size) return size.error();
      total += *size;
    }
    out[std::string(kind.name)] = total;
  }
  return out;
}

Status cacheClear(std::string_view appDir, const std::vector<std::string>& kinds) {
  // Everything is validated first, so that one bad name or one link in any
  // folder deletes nothing at all.
  std::vector<std::string> paths;
  for (const auto& name : kinds) {
    const CleanKind* kind = nullptr;
    for (const auto& k : cacheCleanTargets()) {
      if (k.name == name) kind = &k;
    }
    if (!kind) return Error(kMsgUnknownCacheKind);
    for (auto rel : kind->folders) {
      auto path = pathguard::cacheWithin(appDir, rel);
      if (!path) return path.error();
      // The size itself is unused: the walk is run for its error, so a tree it refuses stops the
      // clearing before any deletion.
      if (auto size = cacheTreeSize(*path); !size) return size.error();
      paths.push_back(std::move(*path));
    }
  }
  for (const auto& path : paths) {
    // Checked again right before the delete, since the path may have changed after the first pass.
    // An error here leaves the folders already handled emptied.
    if (auto s = pathguard::cacheSafePath(path); !s) return s;
    if (auto s = platform::removeAll(path); !s) return s;
    if (auto s = platform::makeDirs(path, 0700); !s) return s;
  }
  return {};
}

}  // namespace ovk::servercache
