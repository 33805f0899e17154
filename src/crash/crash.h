// Crash reports: FiveM's minidumps listed with a one-line signature, revealed
// in the file manager, or packed into a ZIP archive the player can send.
//
// The commands take what they need explicitly (crashContext): the host lends
// them the cache service's FiveM folder and file manager, and the cache
// service keeps its own state to itself.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_table.h"
#include "common/result.h"
#include "shell_api/shell.h"

namespace ovk::crash {

inline constexpr std::string_view kMsgCrashUnreadable = "Tidak bisa membaca file crash";
inline constexpr std::string_view kMsgCrashName = "Nama file crash tidak valid.";
inline constexpr std::string_view kMsgCrashNotZip = "Tujuan harus file .zip.";
inline constexpr std::string_view kMsgCrashSameFile = "Tujuan ZIP tidak boleh menimpa sumber.";
inline constexpr std::string_view kMsgCrashNotRegular = "Sumber crash bukan file biasa.";
inline constexpr std::string_view kMsgCrashUnknown = "Operasi cache tidak dikenal.";
inline constexpr std::string_view kMsgCrashNoDialog = "Dialog simpan tidak tersedia.";

inline constexpr std::string_view kCrashSaveTitle = "Simpan ZIP crash";

// One listed dump, as the page receives it.
struct crashItem {
  std::string Name;
  std::string Signature;
  std::int64_t Time = 0;  // modification time, Unix milliseconds
  std::int64_t Size = 0;
};
nlohmann::json crashItemJSON(const crashItem& item);

// What the crash commands borrow from the cache service.
struct crashContext {
  // The FiveM application folder, already checked as a safe path, or the
  // failure to name one.
  std::function<Result<std::string>()> needApp;
  // The window, for the save dialog; null when there is none.
  shell::Shell* shell = nullptr;
  // Opens the file manager on a path; with select, the folder holding the
  // file with the file selected. Must not wait for the file manager.
  std::function<Status(std::string_view path, bool select)> explorer;
};

// The "crash:" bridge commands: "crash:list", "crash:reveal" and "crash:zip".
class CrashService {
 public:
  using Args = std::vector<std::string>;

  explicit CrashService(crashContext ctx) : ctx_(std::move(ctx)) {}

  // A "crash:" command with the JSON texts of its arguments.
  Result<nlohmann::json> Call(std::string_view name, const Args& args);
  // The table Call answers from.
  static std::span<const Command<CrashService>> commands();

 private:
  Result<nlohmann::json> list();
  Result<nlohmann::json> reveal(const Args& args);
  Result<nlohmann::json> zip(const Args& args);
  // The dump an argument names, checked to exist, with its name.
  Result<std::pair<std::string, std::string>> namedDump(const Args& args);

  crashContext ctx_;
  std::mutex mu_;  // taken by no command: each reads the disk afresh
};

// The path of a dump named `name` in the "crashes" folder of `appDir`.
Result<std::string> crashFile(std::string_view appDir, std::string_view name);
// Every dump of the "crashes" folder, newest first.
Result<std::vector<crashItem>> crashList(std::string_view appDir);
// The one-line signature of the dump at `path`.
Result<std::string> crashSignature(std::string_view path);
// Packs `source` into a ZIP archive at `dest`, replacing it in one step.
Status crashZIP(std::string_view source, std::string_view dest);

// The "crash:zip" destination test: the extension (from the last full stop
// not followed by a separator) is ".zip" in any letter case.
bool crashHasZipExtension(std::string_view path);
// "OVK-crash-" + the dump name without ".dmp" + ".zip".
std::string crashDefaultZipName(std::string_view dumpName);

}  // namespace ovk::crash
