#include "game/service.h"

#include "game/binds.h"
#include "game/config_file.h"
#include "game/launch.h"

namespace ovk::game {

GameService::GameService(shell::Shell* ctx, std::shared_ptr<settings::SettingsView> store,
                         std::shared_ptr<platform::ProcessRunner> runner)
    : ctx_(ctx), store_(std::move(store)), runner_(std::move(runner)) {}

FiveMInstallation GameService::Installation() const {
  std::string stored;
  if (store_) store_->Get(settings::kFivemPath, stored);
  return gameInstallation(stored);
}

std::string GameService::FiveMPath() const { return Installation().appDir; }

Result<bool> GameService::IsFiveMRunning() const { return gameIsFiveMRunning(*runner_); }

Status GameService::RequireClosed() const {
  auto running = IsFiveMRunning();
  if (!running) return Error::wrap(kMsgCannotConfirmClosed, running.error());
  if (*running) return Error(kMsgCloseFiveM);
  return {};
}

Status GameService::ApplyBeforeConnect(const FiveMInstallation& fivem) {
  std::lock_guard lock(mu_);
  auto running = IsFiveMRunning();
  if (!running) return running.error();
  if (*running) return {};
  auto cfg = gameCFXPath("fivem.cfg", fivem);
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

Status GameService::LaunchFiveM(const FiveMInstallation& fivem, std::string_view gateAddress) const {
  return gameLaunchFiveM(*runner_, fivem, gateAddress);
}

}  // namespace ovk::game
