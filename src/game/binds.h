// The player's nickname and key bindings in FiveM's fivem.cfg. Only the lines
// the launcher owns or is asked to change are touched.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "settings/game_bind.h"

namespace ovk::game {

inline constexpr std::string_view kMsgBadNickname = "Nickname tidak valid.";
inline constexpr std::string_view kMsgBadRbind = "Keybind atau nama tombol tidak valid.";
inline constexpr std::string_view kMsgRbindGone = "Keybind tidak ditemukan. Muat ulang daftarnya.";

inline constexpr std::array<std::string_view, 4> gameInputs = {"KEYBOARD", "MOUSE_BUTTON", "MOUSE_WHEEL",
                                                               "PAD_DIGITALBUTTON"};

// The settings keep the global bindings; the game writes them into fivem.cfg.
using settings::GameBind;

// 1 to 32 UTF-16 code units, none of: double quote, CR, LF, backslash, NUL.
bool gameValidNickname(std::string_view nickname);
// The nickname of the first nickname line; "" when none or the file is missing.
Result<std::string> gameGetNickname(std::string_view cfgPath);
// Replaces the first nickname line, or adds one at the end of the file.
Status gameSetNickname(std::string_view cfgPath, std::string_view nickname);

// An input of gameInputs, a key of 1-24 of A-Z 0-9 _, and a command of 1-100
// bytes without double quote, CR, LF or NUL.
bool gameValidBind(const GameBind& b);
// The resource's lower-case, single-underscore name is in the allowlist.
bool gameVisibleResource(std::string_view resource);
// "bind INPUT KEY \"COMMAND\"".
std::string gameBindLine(const GameBind& b);

// Takes out the lines of the valid bindings in `remove` and writes the enabled
// valid ones of `write` right after the first "unbindall" (else at the top).
Status gameApplyGlobalBinds(std::string_view cfgPath, const std::vector<GameBind>& remove,
                            const std::vector<GameBind>& write);

// The "rbind" lines of allowlisted resources, in file order; an empty list
// when the file is missing.
Result<std::vector<GameBind>> gameListRbinds(std::string_view cfgPath);
// Moves one listed resource binding to another key (already upper-cased).
Status gameSetRbind(std::string_view cfgPath, std::string_view newKey, const GameBind& listed);

}  // namespace ovk::game
