// The one test every path on the player's side passes before it is touched:
// a plain local absolute path with no symbolic link, junction or other reparse
// point on it, from the entry itself up to the volume root.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ovk::pathguard {

inline constexpr std::string_view kMsgNotLocalAbsolute = "Lokasi file harus lokal dan absolut.";
inline constexpr std::string_view kMsgSymlink = "Tautan simbolik tidak diizinkan untuk file game.";
inline constexpr std::string_view kMsgReparse = "Junction atau reparse point tidak diizinkan untuk file game.";

Status gameSafePath(std::string_view path);

// A symbolic link or reparse point met on a path: the entry as the path names it.
struct LinkOnPath {
  std::string entry;
  bool reparse = false;  // a reparse point that is not a symbolic link
};

// The walk both guards make (the game files' and the server cache's): every
// entry the system passes through when it resolves the path as written, from
// the entry itself up to the root; the nearest link or reparse point found,
// else none. Entries that do not exist yet are passed over. The path must
// already be local and absolute.
Result<std::optional<LinkOnPath>> linkOnPath(std::string_view path);

// A regular file: status (links followed) shows no folder, link, device, pipe,
// socket or reparse point. Missing or unreadable entries are not regular.
bool gameRegularFile(std::string_view path);

}  // namespace ovk::pathguard
