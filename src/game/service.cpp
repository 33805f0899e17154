#include "game/service.h"

#include "game/binds.h"
#include "game/config_file.h"
#include "game/launch.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace ovk::game {

GameService::GameService(shell::Shell* ctx, std::shared_ptr<settings::SettingsView> store,
                         std::shared_ptr<platform::ProcessRunner> runner)
    : ctx_(ctx), store_(std::move(store)), runner_(std::move(runner)) {}

std::string GameService::FiveMPath() const {
  std::string stored;
  if (store_ && store_->Get(settings::kFivemPath, stored) && gameIsFiveMApp(stored)) return stored;
  if (std::string local = platform::gameFolders().localAppData; !local.empty()) {
    std::string def = platform::joinPath(local, "FiveM", "FiveM.app");
    if (gameIsFiveMApp(def)) return def;
  }
  return {};
}

Result<std::string> GameService::cfxPath(std::string_view name) const { return gameCFXPath(name, FiveMPath()); }

Result<bool> GameService::IsFiveMRunning() const { return gameIsFiveMRunning(*runner_); }

Status GameService::RequireClosed() const {
  auto running = IsFiveMRunning();
  if (!running) return Error::wrap(kMsgCannotConfirmClosed, running.error());
  if (*running) return Error(kMsgCloseFiveM);
  return {};
}

Status GameService::ApplyBeforeConnect() {
  std::lock_guard lock(mu_);
  auto running = IsFiveMRunning();
  if (!running) return running.error();
  if (*running) return {};
  auto cfg = cfxPath("fivem.cfg");
  if (!cfg) return cfg.error();
  std::string nickname = store_->Value(settings::kNickname);
  bool always = store_->Value(settings::kAlwaysNickname);
  if (always && gameValidNickname(nickname)) {
    if (auto st = gameSetNickname(*cfg, nickname); !st) return st;
  }
  std::vector<GameBind> binds = store_->Value(settings::kGlobalBinds);
  if (!binds.empty()) return gameApplyGlobalBinds(*cfg, binds, binds);
  return {};
}

Status GameService::LaunchFiveM(std::string_view appDir, std::string_view gateAddress) const {
  return gameLaunchFiveM(*runner_, appDir, gateAddress);
}

}  // namespace ovk::game
