#include "servercache/tree.h"

#include "pathguard/cache_paths.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::servercache {

namespace {

Status walkDir(const std::string& dir, const std::string& rel, const std::function<Status(const TreeItem&)>& visit) {
  auto entries = platform::listDir(dir);
  if (!entries) {
    // Removed while we were walking: nothing left to count.
    if (entries.error().notFound()) return {};
    return entries.error();
  }
  for (const auto& e : *entries) {
    if (!e.status.exists) continue;  // vanished between the listing and its status
    TreeItem item;
    item.path = platform::joinPath(dir, e.name);
    item.rel = rel.empty() ? e.name : rel + "/" + e.name;
    item.isDir = e.status.isDir && !e.status.isSymlink;
    item.isRegular = e.status.isRegular;
    item.size = e.status.size;
    if (auto s = visit(item); !s) return s;
    if (item.isDir) {
      if (auto s = walkDir(item.path, item.rel, visit); !s) return s;
    }
  }
  return {};
}

}  // namespace

Status cacheWalk(std::string_view root, const std::function<Status(const TreeItem&)>& visit) {
  return walkDir(std::string(root), "", visit);
}

Result<std::uint64_t> cacheTreeSize(std::string_view dir) {
  if (auto s = pathguard::cacheSafePath(dir); !s) return s.error();
  auto st = platform::lstatEntry(dir);
  if (!st) return st.error();
  if (!st->exists) return std::uint64_t{0};
  if (!st->isDir) {
    // The measured path itself must be a folder or a regular file.
    if (!st->isRegular) return Error(kMsgUnsupportedFileType);
    return st->size;
  }
  std::uint64_t total = 0;
  auto s = cacheWalk(dir, [&](const TreeItem& item) -> Status {
    // Links and reparse points anywhere in the tree are refused with the
    // guard's own message, which names the offending item.
    if (auto g = pathguard::cacheSafePath(item.path); !g) return g;
    if (item.isDir) return {};
    if (!item.isRegular) return Error(kMsgUnsupportedFileType);
    total += item.size;
    return {};
  });
  if (!s) return s.error();
  return total;
}

std::int64_t cacheFileSize(std::string_view path) {
  auto st = platform::statEntry(path);
  if (!st) return 0;
  return static_cast<std::int64_t>(st->size);
}

}  // namespace ovk::servercache
