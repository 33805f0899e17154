/*
 * Checks a path by climbing from the entry to the volume root, one parent at a time, and stops at
 * the first link or reparse point.
 */
#include "game/safe_path.h"

#include <string>

#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::game {

Status gameSafePath(std::string_view path) {
  if (!platform::isLocalAbsolute(path)) return Error(std::string(kMsgNotLocalAbsolute));
  std::string current = platform::cleanPath(path);
  for (;;) {
    auto st = platform::lstatEntry(current);
    if (!st) return st.error();
    // A missing entry passes, but the climb goes on, so its existing parents are still checked.
    if (st->exists) {
      if (st->isSymlink) return Error(std::string(kMsgSymlink));
      if (st->isReparsePoint) return Error(std::string(kMsgReparse));
    }
    std::string parent = platform::parentPath(current);
    // The root is its own parent, which ends the loop.
    if (parent == current) return {};
    current = std::move(parent);
  }
}

bool gameRegularFile(std::string_view path) {
  auto st = platform::statEntry(path);
  return st && st->isRegular && !st->isReparsePoint;
}

}  // namespace ovk::game
