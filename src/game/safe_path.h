// The one test every path on the player's side passes before it is touched:
// a plain local absolute path with no symbolic link, junction or other reparse
// point on it, from the entry itself up to the volume root.
#pragma once
#include <string_view>

#include "common/result.h"

namespace ovk::game {

inline constexpr std::string_view kMsgNotLocalAbsolute = "Lokasi file harus lokal dan absolut.";
inline constexpr std::string_view kMsgSymlink = "Tautan simbolik tidak diizinkan untuk file game.";
inline constexpr std::string_view kMsgReparse = "Junction atau reparse point tidak diizinkan untuk file game.";

Status gameSafePath(std::string_view path);

// A regular file: status (links followed) shows no folder, link, device, pipe,
// socket or reparse point. Missing or unreadable entries are not regular.
bool gameRegularFile(std::string_view path);

}  // namespace ovk::game
