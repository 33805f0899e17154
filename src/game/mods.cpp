/*
 * Looks through the FiveM folder and then its plugins subfolder, one level deep, and gathers the
 * names loadsMods accepts into a JSON list. A folder is listed only after the path guard accepts
 * it, and an error other than a missing folder ends the scan without a partial list.
 */
#include "game/mods.h"

#include "common/text.h"
#include "pathguard/safe_path.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::game {

namespace {

// The length test comes first because size() - 4 would wrap around on a shorter name and make
// compare throw.
bool loadsMods(std::string_view name) {
  const std::string lower = lowerASCII(name);
  return (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".asi") == 0) || lower == "dinput8.dll" ||
         lower == "scripthookv.dll";
}

}  // namespace

Result<nlohmann::json> inspectLocalMods(std::string_view appDir) {
  if (appDir.empty()) return Error(kMsgPickFiveMFirst);
  if (auto st = pathguard::gameSafePath(appDir); !st) return st.error();
  nlohmann::json items = nlohmann::json::array();
  struct Location {
    const char* sub;
    const char* prefix;
  };
  for (Location loc : {Location{"", ""}, Location{"plugins", "plugins\\"}}) {
    if (items.size() >= kMaxModItems) break;
    std::string dir = platform::joinPath(appDir, loc.sub);
    if (auto st = pathguard::gameSafePath(dir); !st) return st.error();
    auto entries = platform::listDir(dir);
    if (!entries) {
      if (entries.error().notFound()) continue;
      return entries.error();
    }
    for (const auto& e : *entries) {
      // The limit counts both folders together: 100 matches in the first leave plugins unopened.
      if (items.size() >= kMaxModItems) break;
      if (e.status.isDir || !loadsMods(e.name)) continue;
      items.push_back(std::string(loc.prefix) + e.name);
    }
  }
  return nlohmann::json{{"items", std::move(items)}, {"note", std::string(kModNote)}};
}

}  // namespace ovk::game
