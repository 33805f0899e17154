// One key binding as the settings file keeps it (the "globalBinds" list). The
// type belongs to the stored value, not to the game code that writes it into
// fivem.cfg, so the settings need nothing of the game.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace ovk::settings {

struct GameBind {
  std::string Resource;  // empty for global bindings
  std::string Input;
  std::string Key;
  std::string Command;
  bool Enabled = false;

  bool operator==(const GameBind&) const = default;
};

// "resource" is left out when empty and "enabled" when false. Decoding takes
// only the known keys; JSON null leaves a field as it is; a value of another
// type is an error.
void to_json(nlohmann::json& j, const GameBind& b);
void from_json(const nlohmann::json& j, GameBind& b);

}  // namespace ovk::settings
