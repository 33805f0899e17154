/*
 * Reads and changes the page's music preference through the settings store.
 */
#include "common/json_decode.h"
#include "host/app.h"

namespace ovk::host {

namespace {
constexpr std::string_view kMsgBadMusic = "Preferensi musik tidak valid";
}

Result<nlohmann::json> App::prefsMusic(const Args& args) {
  if (!args.empty()) return Error(kMsgBadMusic);
  // Preset to the fallback, so enabled has a defined value even if Get leaves it untouched.
  bool enabled = settings::kMusicEnabled.fallback;
  bool stored = store_->Get(settings::kMusicEnabled, enabled);
  return nlohmann::json{{"enabled", enabled}, {"stored", stored}};
}

Result<nlohmann::json> App::prefsSetMusic(const Args& args) {
  nlohmann::json v;
  // Only a JSON true or false passes; 1 or "true" parses but is refused before the store is
  // touched.
  if (args.size() != 1 || !parseJSON(args[0], v) || !v.is_boolean()) return Error(kMsgBadMusic);
  if (auto s = store_->Set(settings::kMusicEnabled, v.get<bool>()); !s) return s.error();
  return nlohmann::json(nullptr);
}

}  // namespace ovk::host
