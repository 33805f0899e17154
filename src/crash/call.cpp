/*
 * Runs the crash commands by name: Call looks the name up in the table, whose entries lead to
 * list, reveal or zip. The last two share namedDump, which turns the argument into a dump name and
 * path and confirms the path with a stat. A failing step ends the command with its error;
 * otherwise the answer is a list, null or the path of the archive.
 */
#include <array>
#include <utility>

#include "common/call_args.h"
#include "common/text.h"
#include "crash/crash.h"
#include "platform/fs.h"

namespace ovk::crash {

namespace {

Result<nlohmann::json> listCommand(const std::string& app) {
  auto items = crashList(app);
  if (!items) return items.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& item : *items) out.push_back(crashItemJSON(item));
  return out;
}

Result<nlohmann::json> zipCommand(const std::string& dumpName, const std::string& dumpPath, const crashContext& ctx) {
  if (ctx.shell == nullptr) return Error(kMsgCrashNoDialog);
  shell::SaveDialogOptions opts;
  opts.title = std::string(kCrashSaveTitle);
  opts.defaultFilename = crashDefaultZipName(dumpName);
  opts.filters = {{"ZIP", "*.zip"}};
  auto chosen = ctx.shell->saveDialog(opts);
  if (!chosen) return chosen.error();
  // An empty path ends the command with null and no archive, so the caller can tell it from an
  // error.
  if (chosen->empty()) return nlohmann::json(nullptr);
  // Checked before crashZIP runs, so nothing is written under another extension.
  if (!crashHasZipExtension(*chosen)) return Error(kMsgCrashNotZip);
  if (auto st = crashZIP(dumpPath, *chosen); !st) return st.error();
  // The archive stays written even when the file manager cannot be started;
  // the player still hears why nothing opened.
  if (auto st = ctx.explorer(*chosen, true); !st) return st.error();
  return nlohmann::json(*chosen);
}

}  // namespace

bool crashHasZipExtension(std::string_view path) {
  auto dot = path.find_last_of('.');
  // A separator after the last dot means the dot belongs to a folder: "C:\a.zip\dump" is refused,
  // "C:\a\dump.ZIP" passes.
  if (dot == std::string_view::npos || path.find_first_of("\\/", dot) != std::string_view::npos) return false;
  return equalsIgnoringCase(path.substr(dot), ".zip");
}

std::string crashDefaultZipName(std::string_view dumpName) {
  std::string_view stem = dumpName;
  // The length test keeps size() - 4 from wrapping on a short name. "a1.dmp" gives
  // "OVK-crash-a1.zip"; the match minds case, so "a1.DMP" gives "OVK-crash-a1.DMP.zip".
  if (stem.size() >= 4 && stem.substr(stem.size() - 4) == ".dmp") stem.remove_suffix(4);
  return "OVK-crash-" + std::string(stem) + ".zip";
}

std::span<const Command<CrashService>> CrashService::commands() {
  // Static because the returned span only points at the table and must not outlive it.
  static constexpr std::array<Command<CrashService>, 3> kTable = {{
      {"crash:list", [](CrashService& c, const Args&) { return c.list(); }, false},
      {"crash:reveal", [](CrashService& c, const Args& a) { return c.reveal(a); }, false},
      {"crash:zip", [](CrashService& c, const Args& a) { return c.zip(a); }, false},
  }};
  static_assert(commandNamesUnique(kTable));
  return kTable;
}

Result<nlohmann::json> CrashService::Call(std::string_view name, const Args& args) {
  const auto* command = findCommand(commands(), name);
  if (!command) return Error(kMsgCrashUnknown);
  return runCommand(*command, *this, mu_, args);
}

Result<nlohmann::json> CrashService::list() {
  auto app = ctx_.needApp();
  if (!app) return app.error();
  return listCommand(*app);
}

Result<std::pair<std::string, std::string>> CrashService::namedDump(const Args& args) {
  auto app = ctx_.needApp();
  if (!app) return app.error();
  auto dumpName = cacheArg<std::string>(args);
  if (!dumpName) return dumpName.error();
  auto path = crashFile(*app, *dumpName);
  if (!path) return path.error();
  // A dump that is gone fails here, before reveal starts the file manager or zip shows the save
  // dialog.
  if (auto st = platform::statEntry(*path); !st) return st.error();
  return std::pair{std::move(*dumpName), std::move(*path)};
}

Result<nlohmann::json> CrashService::reveal(const Args& args) {
  auto dump = namedDump(args);
  if (!dump) return dump.error();
  if (auto st = ctx_.explorer(dump->second, true); !st) return st.error();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> CrashService::zip(const Args& args) {
  auto dump = namedDump(args);
  if (!dump) return dump.error();
  return zipCommand(dump->first, dump->second, ctx_);
}

}  // namespace ovk::crash
