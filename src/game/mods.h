// Lists files in the FiveM folder that load game modifications. Only lists:
// nothing is deleted, uploaded or blocked.
#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace ovk::game {

inline constexpr std::string_view kMsgPickFiveMFirst = "Pilih folder FiveM terlebih dahulu";
inline constexpr std::string_view kModNote =
    "Pemeriksaan lokal hanya melihat .asi, dinput8.dll, dan ScriptHookV.dll di folder FiveM/plugins. Temuan "
    "bukan bukti cheat; tidak ada file dihapus, diunggah, atau diblokir.";
inline constexpr std::size_t kMaxModItems = 100;

// {"items": [...], "note": kModNote}: matching files directly in appDir (bare
// names) and in appDir/plugins ("plugins\\name"), at most 100, names as on disk.
Result<nlohmann::json> inspectLocalMods(std::string_view appDir);

}  // namespace ovk::game
