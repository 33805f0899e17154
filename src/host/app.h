// The one host object bound to the page: Call takes a command name and the
// JSON texts of its arguments and always answers a Response.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/command_table.h"
#include "common/result.h"
#include "community/network_service.h"
#include "crash/crash.h"
#include "game/service.h"
#include "host/call_pool.h"
#include "host/response.h"
#include "servercache/service.h"
#include "settings/store.h"
#include "shell_api/shell.h"

namespace ovk::host {

inline constexpr std::size_t kMaxArgs = 4;
inline constexpr std::size_t kMaxArgBytes = 65536;
inline constexpr std::string_view kMsgTooManyArgs = "Terlalu banyak argumen";
inline constexpr std::string_view kMsgArgTooLarge = "Permintaan terlalu besar";
inline constexpr std::string_view kMsgUnexpected = "Permintaan tidak dapat diproses";
inline constexpr std::string_view kMsgUnknown = "Operasi tidak dikenal";

using Args = std::vector<std::string>;

class App {
 public:
  // What a test tool may set before startup; the launcher gives none.
  struct Options {
    net::BufferedClientOptions network;  // trust anchors / connect-to for local test servers
    net::GuardedClientOptions cache;  // the same for the cache package client
  };

  App();
  explicit App(Options options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Opens the settings and creates the services. Runs once, on a task of its
  // own; calls that arrive meanwhile wait for it. Never throws: any failure
  // becomes the error every call answers.
  void startup(shell::Shell* ctx);
  // Called once when the application ends: stops the work that would hold
  // it up (a download, an installation, requests in flight), then waits
  // until every call that runs or waits on the pool has answered. A shell
  // gives up what makes it the one launcher of the session only after this.
  void shutdown();

  Response Call(std::string_view name, const Args& args);
  // Runs Call on the call pool and hands the answer to done on the worker;
  // after shutdown done gets a failure at once, on the calling thread.
  void post(std::string name, Args args, std::function<void(Response)> done);

  // The application commands, answered by App itself.
  static std::span<const Command<App>> commands();
  // Where dispatch sends a name: App's own table, or a service by its area.
  enum class Route { App, Game, Cache, Crash, Unknown };
  static Route route(std::string_view name);

 private:
  Result<nlohmann::json> dispatch(std::string_view name, const Args& args);
  void openServices(shell::Shell* ctx);
  std::unique_ptr<servercache::CacheService> newCacheService(shell::Shell* ctx);
  void waitStarted();

  // Application commands, one per bridge name (commands_*.cpp).
  Result<nlohmann::json> prefsMusic(const Args& args);
  Result<nlohmann::json> prefsSetMusic(const Args& args);
  Result<nlohmann::json> winClose(const Args& args);
  Result<nlohmann::json> winMinimize(const Args& args);
  Result<nlohmann::json> clipboardRead(const Args& args);
  Result<nlohmann::json> clipboardWrite(const Args& args);
  Result<nlohmann::json> gateConnect(const Args& args);
  Result<nlohmann::json> configView(const Args& args);
  Result<nlohmann::json> linkOpen(const Args& args);
  Result<nlohmann::json> discordStats(const Args& args);
  Result<nlohmann::json> serverStatus(const Args& args);

  shell::Shell* ctx_ = nullptr;
  std::shared_ptr<settings::Store> store_;
  std::optional<Error> initErr_;
  std::shared_ptr<game::GameService> game_;
  std::unique_ptr<community::NetworkService> network_;
  // Declared after the services it uses, so it goes first at the end.
  std::unique_ptr<servercache::CacheService> cache_;
  std::unique_ptr<crash::CrashService> crash_;
  Options options_;

  std::mutex startMu_;
  std::condition_variable startCv_;
  bool started_ = false;

  // Last, so that it drains before anything its calls use goes away.
  CallPool pool_;
};

// The settings file: APPDATA, "ovk-launcher", "settings.json".
std::string settingsPath();

}  // namespace ovk::host
