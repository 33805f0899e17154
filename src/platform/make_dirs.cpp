// Making a folder and the ones above it: the same steps on every system over
// its own lstatEntry, statEntry and createDir.
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::platform {

namespace {

bool isFolderOrLinkToOne(const std::string& path) {
  auto st = statEntry(path);
  return st && st->exists && st->isDir;
}

}  // namespace

Status makeDirs(std::string_view path, std::uint32_t mode) {
  const std::string p = cleanPath(path);
  auto st = lstatEntry(p);
  if (!st) return st.error();
  if (st->exists) {
    if (st->isDir || isFolderOrLinkToOne(p)) return {};
    // Something else stands there: the system's own refusal names it.
    return createDir(p, mode);
  }
  if (const std::string parent = parentPath(p); parent != p) {
    if (auto s = makeDirs(parent, mode); !s) return s;
  }
  auto made = createDir(p, mode);
  // Another program may make it in between; a folder is as good.
  if (!made && isFolderOrLinkToOne(p)) return {};
  return made;
}

}  // namespace ovk::platform
