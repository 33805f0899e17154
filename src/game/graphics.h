// GTA V's graphics settings in gta5_settings.xml. The file is not parsed as a
// document: the graphics section and its value elements are found by pattern
// and only the asked-for value attributes change, so everything else stays
// byte for byte.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ovk::game {

inline constexpr std::string_view kMsgNoGraphics = "Bagian <graphics> tidak ditemukan di gta5_settings.xml.";
inline constexpr std::string_view kMsgBadGraphicsValue = "Nilai %s tidak valid.";

// {"gpu": name or "", "values": [{"key","value","type"}...]} in file order.
Result<nlohmann::json> gameReadGraphics(std::string_view path);

// Changes the named settings; a value that does not fit its old value's type
// ("bool": true/false; "number": at most 32 bytes of -?digits[.digits])
// refuses the whole save, naming the last such setting in file order.
Status gameSaveGraphics(std::string_view path, const std::map<std::string, std::string>& changes);

}  // namespace ovk::game
