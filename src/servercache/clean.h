// Measuring and clearing FiveM's cache folders (the cleaning panel).
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgBadCacheList = "Daftar cache tidak valid.";
inline constexpr std::string_view kMsgUnknownCacheKind = "Jenis cache tidak dikenal.";
inline constexpr std::size_t kMaxCleanKinds = 2;

struct CleanKind {
  std::string_view name;
  std::vector<std::string_view> folders;  // relative to the FiveM application folder
};

// The kinds the page can clear, fixed for the life of the process.
const std::vector<CleanKind>& cacheCleanTargets();

// {"fivem": bytes, "server": bytes}: regular files under each kind's folders.
Result<nlohmann::json> cacheSizes(std::string_view appDir);

// Empties every folder of the named kinds (recreating them empty). Every
// name and every folder is checked before anything is deleted.
Status cacheClear(std::string_view appDir, const std::vector<std::string>& kinds);

}  // namespace ovk::servercache
