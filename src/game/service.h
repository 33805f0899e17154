// The game integration's one object: where FiveM is, whether it runs, the
// connect to a gate and the "fivem:"/"gta:"/"security:" bridge commands. Every rewrite of a FiveM file runs under
// `mu`, so two rewrites never interleave.
#pragma once
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_table.h"
#include "common/result.h"
#include "game/installation.h"
#include "platform/process.h"
#include "settings/store.h"
#include "shell_api/shell.h"

namespace ovk::game {

inline constexpr std::string_view kMsgUnknownGameOp = "Operasi game tidak dikenal.";
inline constexpr std::string_view kMsgArgMissing = "Argumen tidak lengkap.";
inline constexpr std::string_view kMsgArgFormat = "Format argumen tidak valid.";
inline constexpr std::string_view kMsgNotFiveMApp =
    "Folder itu bukan FiveM.app yang aman (CitizenFX.ini tidak ditemukan atau menggunakan tautan).";
inline constexpr std::string_view kMsgNicknameRule = "Nickname 1-32 karakter, tanpa tanda kutip atau baris baru.";
inline constexpr std::string_view kMsgTooManyBinds = "Daftar keybind terlalu banyak.";
inline constexpr std::string_view kMsgBadBind = "Keybind tidak valid.";
inline constexpr std::string_view kMsgTooManyGraphics = "Terlalu banyak perubahan grafis.";
inline constexpr std::string_view kMsgCannotConfirmClosed = "Tidak dapat memastikan FiveM tertutup: %w";
inline constexpr std::string_view kMsgCloseFiveM = "Tutup FiveM dulu, lalu coba lagi.";

inline constexpr std::size_t kMaxBinds = 100;
inline constexpr std::size_t kMaxGraphicsChanges = 200;

class GameService {
 public:
  // ctx opens the folder dialog of "fivem:pick"; store holds the player's
  // choices; runner lists and starts processes (tests give their own).
  GameService(shell::Shell* ctx, std::shared_ptr<settings::SettingsView> store,
              std::shared_ptr<platform::ProcessRunner> runner = platform::systemProcessRunner());

  // The FiveM installation of the stored "fivemPath" (gameInstallation):
  // looked up afresh on every call, never fails. A use that both edits
  // FiveM's files and starts it asks once and hands the one value on.
  FiveMInstallation Installation() const;

  // The FiveM application folder: the stored "fivemPath" when it is valid,
  // else FiveM's LOCALAPPDATA/FiveM/FiveM.app when that is, else "".
  std::string FiveMPath() const;

  // Whether a FiveM program shows in the process list.
  Result<bool> IsFiveMRunning() const;
  // Nothing when FiveM is surely closed; a failed check is never "closed".
  Status RequireClosed() const;

  // Joins a gate: while FiveM is closed, the stored nickname (when
  // "alwaysNickname") and global key bindings go into its fivem.cfg first;
  // then FiveM.exe is opened towards the gate address, not as our child.
  // One process check and one installation serve both, under `mu`; the
  // answer is whether the settings were written.
  Result<bool> ConnectToGate(std::string_view gateAddress);

  // A "fivem:", "gta:" or "security:" bridge command with the JSON texts of
  // its arguments.
  Result<nlohmann::json> Call(std::string_view name, const std::vector<std::string>& args);
  // The table Call answers from.
  static std::span<const Command<GameService>> commands();

 private:
  // Commands that only read (no lock).
  Result<nlohmann::json> info();
  Result<nlohmann::json> pick();
  Result<nlohmann::json> settingsView();
  Result<nlohmann::json> rbinds();
  Result<nlohmann::json> graphicsRead();
  Result<nlohmann::json> securityCheck();
  // Commands that change FiveM files; the caller holds mu_.
  Result<nlohmann::json> setNickname(const std::vector<std::string>& args);
  Result<nlohmann::json> saveBinds(const std::vector<std::string>& args);
  Result<nlohmann::json> setRbind(const std::vector<std::string>& args);
  Result<nlohmann::json> graphicsSave(const std::vector<std::string>& args);
  // The connect's settings into the installation's fivem.cfg; the caller
  // holds mu_ and knows FiveM closed.
  Status writeConnectSettings(const FiveMInstallation& fivem);

  shell::Shell* ctx_;
  std::shared_ptr<settings::SettingsView> store_;
  std::shared_ptr<platform::ProcessRunner> runner_;
  std::mutex mu_;  // not re-entrant: no command takes it twice
};

}  // namespace ovk::game
