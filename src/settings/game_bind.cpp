/*
 * Converts a binding to and from its stored JSON through the two functions nlohmann::json finds by
 * argument-dependent lookup.
 */
#include "settings/game_bind.h"

namespace ovk::settings {

void to_json(nlohmann::json& j, const GameBind& b) {
  j = nlohmann::json::object();
  // An omitted key reads back as the default only into a fresh GameBind, since from_json leaves
  // missing fields alone.
  if (!b.Resource.empty()) j["resource"] = b.Resource;
  j["input"] = b.Input;
  j["key"] = b.Key;
  j["command"] = b.Command;
  if (b.Enabled) j["enabled"] = true;
}

void from_json(const nlohmann::json& j, GameBind& b) {
  if (j.is_null()) return;
  if (!j.is_object()) throw nlohmann::json::type_error::create(302, "binding must be an object", &j);
  // Fields are assigned one by one, so a throw leaves earlier ones changed: with a numeric "key",
  // Resource and Input may already be overwritten.
  auto str = [&](const char* key, std::string& dest) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) throw nlohmann::json::type_error::create(302, "binding field must be a string", &j);
    dest = it->get<std::string>();
  };
  str("resource", b.Resource);
  str("input", b.Input);
  str("key", b.Key);
  str("command", b.Command);
  if (auto it = j.find("enabled"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) throw nlohmann::json::type_error::create(302, "enabled must be a boolean", &j);
    b.Enabled = it->get<bool>();
  }
}

}  // namespace ovk::settings
