/*
 * Turns the stored path into an installation, asks the process runner whether FiveM runs, and
 * joins a gate with both answers. ConnectToGate holds the lock from the process check to the
 * launch, and a failed step returns before the next one starts.
 */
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
  // Without a store the path stays empty, and gameInstallation gets that empty text.
  if (store_) store_->Get(settings::kFivemPath, stored);
  return gameInstallation(stored);
}

std::string GameService::FiveMPath() const { return Installation().appDir; }

Result<bool> GameService::IsFiveMRunning() const { return gameIsFiveMRunning(*runner_); }

Status GameService::RequireClosed() const {
  auto running = IsFiveMRunning();
  // The failed check is wrapped, so the caller can tell "unknown" from "still running"; both
  // refuse.
  if (!running) return Error::wrap(kMsgCannotConfirmClosed, running.error());
  if (*running) return Error(kMsgCloseFiveM);
  return {};
}

Result<bool> GameService::ConnectToGate(std::string_view gateAddress) {
  std::lock_guard lock(mu_);
  auto running = IsFiveMRunning();
  if (!running) return running.error();
  // Settings go into FiveM's files only while it is closed; a running FiveM
  // just receives the connect request. Both go to one installation.
  const FiveMInstallation fivem = Installation();
  if (!*running) {
    if (auto st = writeConnectSettings(fivem); !st) return st.error();
  }
  if (auto st = gameLaunchFiveM(*runner_, fivem, gateAddress); !st) return st.error();
  // True means FiveM was closed at the check, even when there was no nickname or key binding to
  // write.
  return !*running;
}

Status GameService::writeConnectSettings(const FiveMInstallation& fivem) {
  auto cfg = gameCFXPath("fivem.cfg", fivem);
  if (!cfg) return cfg.error();
  std::string nickname = store_->Value(settings::kNickname);
  bool always = store_->Value(settings::kAlwaysNickname);
  // A stored nickname that breaks the rule is skipped without an error, so the key bindings and
  // the launch still go ahead.
  if (always && gameValidNickname(nickname)) {
    if (auto st = gameSetNickname(*cfg, nickname); !st) return st;
  }
  std::vector<GameBind> binds = store_->Value(settings::kGlobalBinds);
  if (!binds.empty()) return gameApplyGlobalBinds(*cfg, binds, binds);
  return {};
}

}  // namespace ovk::game
