// FiveM's own files: the folders they live in, reading one as lines, and
// replacing one without ever leaving it half written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "game/installation.h"

namespace ovk::game {

inline constexpr std::uint64_t kMaxConfigBytes = 4194304;
inline constexpr std::string_view kMsgNoAppData = "Folder APPDATA tidak ditemukan.";
inline constexpr std::string_view kMsgConfigTooLarge = "File pengaturan terlalu besar.";
inline constexpr std::string_view kMsgConfigNotRegular = "Pengaturan bukan file biasa.";
inline constexpr std::string_view kBackupInfix = ".ovk-backup-";
inline constexpr std::string_view kTempPrefix = ".ovk-settings-";

// A configuration file in memory: its lines without line breaks and the line
// ending found in it ("\r\n" when the file has at least one CR LF, else "\n").
struct ConfigText {
  std::vector<std::string> lines;
  std::string ending = "\n";

  // The lines joined with the recorded ending.
  std::string join() const;
};

// True when path is a local absolute folder holding a regular CitizenFX.ini
// with no link on the way.
bool gameIsFiveMApp(std::string_view path);

// The name in the CitizenFX configuration folder (APPDATA/CitizenFX) of the
// installation; kMsgNoAppData when it has none.
Result<std::string> gameCFXPath(std::string_view name, const FiveMInstallation& fivem);

// Reads a configuration file (at most 4 MiB). A missing file is a NotFound
// error, which some callers treat as empty.
Result<ConfigText> gameLoadText(std::string_view path);

// Splits text as gameLoadText does (exposed for the graphics section, which
// works on the joined text).
ConfigText gameSplitText(std::string_view text);

// Replaces an existing regular file: a backup copy "<name>.ovk-backup-<n>"
// first (kept for good), the new content through a temporary
// ".ovk-settings-<n>" in the same folder, one rename at the end.
Status gameWriteBackup(std::string_view path, std::string_view content);

}  // namespace ovk::game
