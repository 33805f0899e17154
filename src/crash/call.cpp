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
  if (chosen->empty()) return nlohmann::json(nullptr);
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
  if (dot == std::string_view::npos || path.find_first_of("\\/", dot) != std::string_view::npos) return false;
  return equalsIgnoringCase(path.substr(dot), ".zip");
}

std::string crashDefaultZipName(std::string_view dumpName) {
  std::string_view stem = dumpName;
  if (stem.size() >= 4 && stem.substr(stem.size() - 4) == ".dmp") stem.remove_suffix(4);
  return "OVK-crash-" + std::string(stem) + ".zip";
}

Result<nlohmann::json> crashCall(std::string_view name, const std::vector<std::string>& args, const crashContext& ctx) {
  const bool list = name == "crash:list";
  const bool reveal = name == "crash:reveal";
  const bool zip = name == "crash:zip";
  if (!list && !reveal && !zip) return Error(kMsgCrashUnknown);

  auto app = ctx.needApp();
  if (!app) return app.error();
  if (list) return listCommand(*app);

  auto dumpName = cacheArg<std::string>(args);
  if (!dumpName) return dumpName.error();
  auto path = crashFile(*app, *dumpName);
  if (!path) return path.error();
  if (auto st = platform::statEntry(*path); !st) return st.error();

  if (reveal) {
    if (auto st = ctx.explorer(*path, true); !st) return st.error();
    return nlohmann::json(nullptr);
  }
  return zipCommand(*dumpName, *path, ctx);
}

}  // namespace ovk::crash
