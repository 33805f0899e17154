// Whether FiveM runs, and opening FiveM.exe towards a game server.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"
#include "game/installation.h"
#include "platform/process.h"

namespace ovk::game {

inline constexpr std::string_view kMsgProcessCheckFailed = "Pemeriksaan proses gagal: %w";
inline constexpr std::string_view kMsgBadGateAddress = "Alamat gerbang tidak valid.";
inline constexpr std::string_view kMsgNoFiveMExe =
    "FiveM.exe tidak ditemukan. Pilih folder FiveM yang benar di Pengaturan.";
inline constexpr std::string_view kMsgLaunchFailed = "Gagal membuka FiveM melalui Windows: %s (%w)";
inline constexpr std::string_view kConnectPrefix = "fivem://connect/";
inline constexpr std::chrono::milliseconds kProcessCheckLimit{5000};
inline constexpr std::chrono::milliseconds kLaunchLimit{15000};

// True when the process list text holds a quoted image name that begins with
// FiveM and ends with .exe, in any letter case.
bool gameProcessListShowsFiveM(std::string_view processList);

Result<bool> gameIsFiveMRunning(platform::ProcessRunner& runner);

// host[:port][/join/code], nothing else.
bool gameValidGateAddress(std::string_view address);

// A PowerShell single-quoted string: every apostrophe and typographic single
// quote (U+2018..U+201B) doubled, since PowerShell takes them all as quotes.
std::string gamePowerShellQuote(std::string_view value);

// The script that has the desktop's Explorer open FiveM.exe with the connect
// address, so that FiveM is Explorer's child and not ours.
Result<std::string> gameLaunchScript(std::string_view program, std::string_view gateAddress);

// The script as PowerShell's -EncodedCommand wants it: UTF-16LE, base64.
std::string gameEncodeScript(std::string_view script);

// FiveM.exe beside the application folder, inside it, then in FiveM's
// LOCALAPPDATA (`localAppData`) as FiveM/FiveM.exe: the first safe regular
// file, or "". Empty folders give no candidate.
std::string gameFindFiveMExe(std::string_view appDir, std::string_view localAppData);

// Opens the installation's FiveM.exe (in its Wine prefix where it has one).
Status gameLaunchFiveM(platform::ProcessRunner& runner, const FiveMInstallation& fivem, std::string_view gateAddress);

}  // namespace ovk::game
