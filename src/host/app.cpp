#include "host/app.h"

#include <exception>

#include "community/default_config.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace ovk::host {

std::string settingsPath() { return platform::joinPath(platform::appDataDir(), "ovk-launcher", "settings.json"); }

App::App() = default;
App::App(Options options) : options_(std::move(options)) {}
App::~App() = default;

void App::startup(shell::Shell* ctx) {
  // Whatever happens here, calls must be released, and answered: a failure
  // of any kind becomes the error every call gives.
  try {
    openServices(ctx);
  } catch (...) {
    initErr_ = Error(kMsgUnexpected);
  }
  {
    std::lock_guard lock(startMu_);
    started_ = true;
  }
  startCv_.notify_all();
}

void App::openServices(shell::Shell* ctx) {
  ctx_ = ctx;
  auto store = settings::NewStore(settingsPath());
  if (!store) {
    initErr_ = store.error();
    return;
  }
  store_ = std::move(*store);
  game_ = std::make_shared<game::GameService>(ctx, store_);
  network_ = community::NewNetworkService(store_, community::defaultConfigBytes(), options_.network);
  cache_ = newCacheService(ctx);
  // The crash commands borrow the cache service's FiveM folder (checked by
  // the cache's path guard) and its file manager.
  crash::crashContext crashCtx;
  servercache::CacheService* cache = cache_.get();
  crashCtx.needApp = [cache] { return cache->needApp(); };
  crashCtx.shell = ctx;
  crashCtx.explorer = [cache](std::string_view path, bool select) { return cache->explorer(path, select); };
  crash_ = std::make_unique<crash::CrashService>(std::move(crashCtx));
}

std::unique_ptr<servercache::CacheService> App::newCacheService(shell::Shell* ctx) {
  servercache::CacheServiceDeps deps;
  deps.shell = ctx;
  deps.store = store_;
  std::shared_ptr<game::GameService> game = game_;
  deps.game.fiveMPath = [game] { return game->FiveMPath(); };
  deps.game.requireClosed = [game] { return game->RequireClosed(); };
  // Waits for the configuration load; the embedded default has no address,
  // only the remote configuration brings one.
  community::NetworkService* network = network_.get();
  deps.manifestURL = [network]() -> std::string {
    auto config = network->RawConfig();
    auto pkg = config.find("cachePackage");
    if (pkg == config.end() || !pkg->is_object()) return "";
    auto url = pkg->find("manifestUrl");
    if (url == pkg->end() || !url->is_string()) return "";
    return url->get<std::string>();
  };
  net::GuardedClientOptions clientOptions = options_.cache;
  deps.httpClient = [clientOptions](std::chrono::milliseconds overall) {
    return servercache::cacheHTTPClient(overall, clientOptions);
  };
  return std::make_unique<servercache::CacheService>(std::move(deps));
}

void App::shutdown() {
  // A running download or installation stops here (the package keeps what
  // it has, an unfinished stage goes), and so does every request on the
  // network (a status fetch or the configuration load on a dead network);
  // then the calls still running end, at once.
  if (cache_) cache_->Close();
  if (network_) network_->Close();
  pool_.drain();
}

void App::post(std::string name, Args args, std::function<void(Response)> done) {
  auto job = [this, name = std::move(name), args = std::move(args), done] { done(Call(name, args)); };
  if (!pool_.submit(std::move(job))) done(Response::failure(std::string(kMsgUnexpected)));
}

void App::waitStarted() {
  std::unique_lock lock(startMu_);
  startCv_.wait(lock, [&] { return started_; });
}

Response App::Call(std::string_view name, const Args& args) {
  try {
    if (args.size() > kMaxArgs) return Response::failure(std::string(kMsgTooManyArgs));
    for (const auto& a : args) {
      if (a.size() > kMaxArgBytes) return Response::failure(std::string(kMsgArgTooLarge));
    }
    waitStarted();
    // The window has no frame of its own: closing and minimising must work
    // even when the settings could not be opened. Neither touches the store.
    if (initErr_ && name != "win:close" && name != "win:minimize") return Response::failure(initErr_->message);
    auto result = dispatch(name, args);
    if (!result) return Response::failure(result.error().message);
    return Response::success(std::move(*result));
  } catch (...) {
    // One failing command must not take the launcher down; the next call is
    // served normally.
    return Response::failure(std::string(kMsgUnexpected));
  }
}

}  // namespace ovk::host
