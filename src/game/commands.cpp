// The "fivem:", "gta:" and "security:" bridge commands.
#include <array>
#include <exception>
#include <map>

#include "common/json_decode.h"
#include "game/binds.h"
#include "game/config_file.h"
#include "game/graphics.h"
#include "game/mods.h"
#include "game/service.h"
#include "game/text.h"

namespace ovk::game {

namespace {

using Args = std::vector<std::string>;

// Decodes the argument at pos into dest; JSON null leaves dest empty.
template <typename T>
Status gameArg(const Args& args, std::size_t pos, T& dest) {
  if (pos >= args.size()) return Error(kMsgArgMissing);
  // Each argument is a JSON text of its own, so a nickname arrives with its quotes and a flag as
  // true or false. The handlers decode all their arguments first, so a refusal here comes before a
  // setting or file is touched.
  if (!decodeJSON(args[pos], dest)) return Error(kMsgArgFormat);
  return {};
}

// Setting name to new value; a null value counts as the empty text.
Status gameArg(const Args& args, std::size_t pos, std::map<std::string, std::string>& dest) {
  if (pos >= args.size()) return Error(kMsgArgMissing);
  nlohmann::json j;
  if (!parseJSON(args[pos], j)) return Error(kMsgArgFormat);
  // Null leaves dest as the caller made it. For graphicsSave that is an empty map, which still
  // passes through the whole save with its backup but changes no value.
  if (j.is_null()) return {};
  if (!j.is_object()) return Error(kMsgArgFormat);
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_null()) {
      dest[it.key()] = "";
    } else if (it->is_string()) {
      dest[it.key()] = it->get<std::string>();
    } else {
      // Numbers and booleans are refused, not converted: {"A": "1"} is accepted, {"A": 1} is not.
      // Entries read before the bad one stay in dest, so a caller must drop it on error.
      return Error(kMsgArgFormat);
    }
  }
  return {};
}

// Tells the panel whether fivem.cfg was written too: false means the settings are stored but FiveM
// was running, so the file was left alone.
nlohmann::json applied(bool value) { return nlohmann::json{{"applied", value}}; }

// Which Wine will start FiveM, for the settings panel to show before a
// connect: the prefix and its runner (the program found for it, "" when it
// is not there), or why there is none; null where FiveM runs natively.
nlohmann::json wineView(const FiveMInstallation& fivem) {
  auto runner = gameWineRunner(fivem);
  if (!runner) return nlohmann::json{{"prefix", fivem.winePrefix}, {"error", runner.error().message}};
  // A runner without a command is a success, not an error. It has to be sorted out before front()
  // below, which needs a non-empty command.
  if (runner->command.empty()) return nullptr;
  return nlohmann::json{{"prefix", fivem.winePrefix},
                        {"manager", runner->manager},
                        {"name", runner->name},
                        {"program", platform::findOnPath(runner->command.front())}};
}

}  // namespace

// The table is static, so the returned span and the command pointer that Call takes from it stay
// valid. The lambdas give handlers with and without arguments one signature; the last field says
// whether the command runs under the lock.
std::span<const Command<GameService>> GameService::commands() {
  // Commands that may change FiveM's files hold the lock: one at a time, and
  // never while a connect is writing its settings.
  static constexpr std::array<Command<GameService>, 10> kTable = {{
      {"fivem:info", [](GameService& g, const Args&) { return g.info(); }, false},
      {"fivem:pick", [](GameService& g, const Args&) { return g.pick(); }, false},
      {"fivem:settings", [](GameService& g, const Args&) { return g.settingsView(); }, false},
      {"fivem:rbinds", [](GameService& g, const Args&) { return g.rbinds(); }, false},
      {"gta:read", [](GameService& g, const Args&) { return g.graphicsRead(); }, false},
      {"security:check", [](GameService& g, const Args&) { return g.securityCheck(); }, false},
      {"fivem:setNickname", [](GameService& g, const Args& a) { return g.setNickname(a); }, true},
      {"fivem:saveBinds", [](GameService& g, const Args& a) { return g.saveBinds(a); }, true},
      {"fivem:setRbind", [](GameService& g, const Args& a) { return g.setRbind(a); }, true},
      {"gta:save", [](GameService& g, const Args& a) { return g.graphicsSave(a); }, true},
  }};
  // Commands are looked up by name, so a repeated name stops the build instead of hiding one of
  // its handlers.
  static_assert(commandNamesUnique(kTable));
  return kTable;
}

// The name is resolved first and runCommand gets the mutex along with the entry. Handlers report
// expected failures as Result errors; the catch turns a standard exception, such as one thrown by
// the JSON library, into a general error so that it does not reach the bridge.
Result<nlohmann::json> GameService::Call(std::string_view name, const std::vector<std::string>& args) {
  try {
    const auto* command = findCommand(commands(), name);
    if (!command) return Error(kMsgUnknownGameOp);
    return runCommand(*command, *this, mu_, args);
  } catch (const std::exception&) {
    return Error("Permintaan tidak dapat diproses");
  }
}

Result<nlohmann::json> GameService::info() {
  auto running = IsFiveMRunning();
  if (!running) return running.error();
  // The installation is resolved once, so the path and the Wine details describe the same one. A
  // missing Wine runner only fills the error field of "wine", while a failed process check fails
  // the whole command.
  const FiveMInstallation fivem = Installation();
  const std::string& path = fivem.appDir;
  return nlohmann::json{{"path", path.empty() ? nlohmann::json(nullptr) : nlohmann::json(path)},
                        {"running", *running},
                        {"wine", wineView(fivem)}};
}

Result<nlohmann::json> GameService::pick() {
  shell::FolderDialogOptions opts;
  opts.title = "Pilih folder FiveM.app";
  auto chosen = ctx_->folderDialog(opts);
  if (!chosen) return chosen.error();
  // An empty choice means no folder was picked: nothing is stored and the path in use is returned,
  // or null when there is none. A picked folder must pass the FiveM.app test before it is stored.
  if (!chosen->empty()) {
    if (!gameIsFiveMApp(*chosen)) return Error(kMsgNotFiveMApp);
    if (auto st = store_->Set(settings::kFivemPath, *chosen); !st) return st.error();
    return nlohmann::json(*chosen);
  }
  std::string current = FiveMPath();
  return current.empty() ? nlohmann::json(nullptr) : nlohmann::json(current);
}

Result<nlohmann::json> GameService::settingsView() {
  std::string nickname = store_->Value(settings::kNickname);
  // The stored nickname wins. The file is consulted only when none is stored, so a missing
  // configuration folder is an error in that case alone; a missing fivem.cfg just gives an empty
  // nickname.
  if (nickname.empty()) {
    auto cfg = gameCFXPath("fivem.cfg", Installation());
    if (!cfg) return cfg.error();
    auto fromFile = gameGetNickname(*cfg);
    if (!fromFile) return fromFile.error();
    nickname = std::move(*fromFile);
  }
  bool always = store_->Value(settings::kAlwaysNickname);
  std::vector<GameBind> binds = store_->Value(settings::kGlobalBinds);
  nlohmann::json inputs = nlohmann::json::array();
  for (auto in : gameInputs) inputs.push_back(std::string(in));
  return nlohmann::json{{"nickname", nickname}, {"alwaysNickname", always}, {"globalBinds", binds}, {"inputs", inputs}};
}

Result<nlohmann::json> GameService::rbinds() {
  auto cfg = gameCFXPath("fivem.cfg", Installation());
  if (!cfg) return cfg.error();
  auto list = gameListRbinds(*cfg);
  if (!list) return list.error();
  return nlohmann::json(*list);
}

Result<nlohmann::json> GameService::graphicsRead() {
  auto path = gameCFXPath("gta5_settings.xml", Installation());
  if (!path) return path.error();
  return gameReadGraphics(*path);
}

Result<nlohmann::json> GameService::securityCheck() { return inspectLocalMods(FiveMPath()); }

Result<nlohmann::json> GameService::setNickname(const std::vector<std::string>& args) {
  std::string nickname;
  bool always = false;
  if (auto st = gameArg(args, 0, nickname); !st) return st.error();
  if (auto st = gameArg(args, 1, always); !st) return st.error();
  if (!gameValidNickname(nickname)) return Error(kMsgNicknameRule);
  // The settings are written before the process check, so the choice is kept even when FiveM is
  // running and the file has to wait. An error further down does not take the stored values back.
  if (auto st = store_->Set(settings::kNickname, nickname); !st) return st.error();
  if (auto st = store_->Set(settings::kAlwaysNickname, always); !st) return st.error();
  auto running = IsFiveMRunning();
  if (!running) return running.error();
  if (*running) return applied(false);
  auto cfg = gameCFXPath("fivem.cfg", Installation());
  if (!cfg) return cfg.error();
  if (auto st = gameSetNickname(*cfg, nickname); !st) return st.error();
  return applied(true);
}

Result<nlohmann::json> GameService::saveBinds(const std::vector<std::string>& args) {
  std::vector<GameBind> binds;
  if (auto st = gameArg(args, 0, binds); !st) return st.error();
  if (binds.size() > kMaxBinds) return Error(kMsgTooManyBinds);
  // Key and command are normalised before the check, because gameValidBind takes only upper-case
  // keys: "f5" passes as "F5". The whole list is checked before anything is stored, so one bad
  // binding refuses them all.
  for (auto& b : binds) {
    b.Key = upperKey(b.Key);
    b.Command = trimSpace(b.Command);
    if (!gameValidBind(b)) return Error(kMsgBadBind);
  }
  // Must be read before Set replaces it: these old bindings are the only record of which lines in
  // fivem.cfg came from the earlier list.
  std::vector<GameBind> previous = store_->Value(settings::kGlobalBinds);
  if (auto st = store_->Set(settings::kGlobalBinds, binds); !st) return st.error();
  auto running = IsFiveMRunning();
  if (!running) return running.error();
  if (*running) return applied(false);
  auto cfg = gameCFXPath("fivem.cfg", Installation());
  if (!cfg) return cfg.error();
  // Removing old and new bindings together clears lines dropped from the list and avoids doubling
  // those that stay. With A and B stored and B and C saved, the lines of A, B and C are taken out,
  // then B and C are written if enabled. A disabled binding is therefore removed and not written
  // back.
  std::vector<GameBind> remove = previous;
  remove.insert(remove.end(), binds.begin(), binds.end());
  if (auto st = gameApplyGlobalBinds(*cfg, remove, binds); !st) return st.error();
  return applied(true);
}

Result<nlohmann::json> GameService::setRbind(const std::vector<std::string>& args) {
  GameBind listed;
  std::string newKey;
  if (auto st = gameArg(args, 0, listed); !st) return st.error();
  if (auto st = gameArg(args, 1, newKey); !st) return st.error();
  // Resource bindings are not kept in the settings, so there is nothing to store for later: the
  // command refuses while FiveM runs instead of answering applied false.
  if (auto st = RequireClosed(); !st) return st.error();
  auto cfg = gameCFXPath("fivem.cfg", Installation());
  if (!cfg) return cfg.error();
  // Only the new key is upper-cased. The listed binding goes on as received, since it has to
  // identify a line that rbinds reported.
  if (auto st = gameSetRbind(*cfg, upperKey(newKey), listed); !st) return st.error();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> GameService::graphicsSave(const std::vector<std::string>& args) {
  std::map<std::string, std::string> changes;
  if (auto st = gameArg(args, 0, changes); !st) return st.error();
  // Only the number of changes is checked here; names and values are judged by gameSaveGraphics
  // against what the file holds.
  if (changes.size() > kMaxGraphicsChanges) return Error(kMsgTooManyGraphics);
  if (auto st = RequireClosed(); !st) return st.error();
  auto path = gameCFXPath("gta5_settings.xml", Installation());
  if (!path) return path.error();
  if (auto st = gameSaveGraphics(*path, changes); !st) return st.error();
  return nlohmann::json(nullptr);
}

}  // namespace ovk::game
