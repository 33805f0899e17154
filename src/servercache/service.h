// The host service behind the cache tab and the cleaning panel: it keeps the
// loaded manifest and the one download task, and answers the "cache:" and
// "clean:" commands.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/call_args.h"
#include "common/command_table.h"
#include "common/result.h"
#include "platform/process.h"
#include "common/cancel.h"
#include "servercache/cache_client.h"
#include "servercache/install.h"
#include "servercache/manifest.h"
#include "servercache/progress.h"
#include "settings/store.h"
#include "shell_api/shell.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgUnknownCacheOp = "Operasi cache tidak dikenal.";
inline constexpr std::string_view kMsgNoManifestURL =
    "Paket cache belum disiapkan admin (manifestUrl kosong di config.json).";
inline constexpr std::string_view kMsgCacheBusy = "Operasi cache sedang berjalan.";
inline constexpr std::string_view kMsgPauseFirst = "Jeda download dulu sebelum ganti folder.";
inline constexpr std::string_view kMsgNoManifest = "Info paket cache belum dimuat.";
inline constexpr std::string_view kMsgNoFiveM = "Folder FiveM belum ditemukan. Atur di Pengaturan › FiveM.";
inline constexpr std::string_view kMsgWaitInstall = "Tunggu pemasangan cache selesai.";
inline constexpr std::string_view kPickFolderTitle = "Pilih folder simpan paket cache";

// What the service needs of the game integration.
struct GameAccess {
  std::function<std::string()> fiveMPath;  // "" when FiveM is not found
  std::function<Status()> requireClosed;   // nothing when FiveM is surely closed
};

// Builds an HTTP client with an overall time limit (cacheHTTPClient unless a
// test brings its own).
using HTTPClientFactory = std::function<std::unique_ptr<net::HTTPClient>(std::chrono::milliseconds overall)>;

struct CacheServiceDeps {
  shell::Shell* shell = nullptr;  // events and dialogs; none before the window exists
  CancelToken appToken;           // cancelled when the application ends
  std::shared_ptr<settings::SettingsView> store;
  GameAccess game;
  std::function<std::string()> manifestURL;  // may wait for the configuration
  std::shared_ptr<platform::ProcessRunner> runner;
  HTTPClientFactory httpClient;  // empty: cacheHTTPClient
  WallClock clock;               // empty: the system clock
};

class CacheService {
 public:
  using Args = std::vector<std::string>;

  explicit CacheService(CacheServiceDeps deps);
  // Cancels a running download and waits for its task to end.
  ~CacheService();
  CacheService(const CacheService&) = delete;
  CacheService& operator=(const CacheService&) = delete;

  // A "cache:" or "clean:" command with the JSON texts of its arguments.
  Result<nlohmann::json> Call(std::string_view name, const std::vector<std::string>& args);
  // The table Call answers from.
  static std::span<const Command<CacheService>> commands();

  // Stops a running download, an installation before its swap and a
  // manifest request in flight (the shutdown hook); does not wait for them. Events after it are dropped: the window
  // they were meant for is gone.
  void Close();

  // The folder that holds the package file (not validated here).
  std::string dir() const;
  // The FiveM application folder, checked by cacheSafePath.
  Result<std::string> needApp() const;
  // Sends "cache:progress" with the object, when there is a window.
  void emit(const cacheProgress& p) const;
  // The body of cache:install.
  Status install();
  // Opens the file manager; lent to the crash commands too.
  Status explorer(std::string_view path, bool select) const;
  shell::Shell* shell() const { return deps_.shell; }

 private:
  Result<nlohmann::json> info();
  Status start();
  void pause();
  Status openFolder();
  Result<nlohmann::json> pickFolder();  // the caller holds mu_
  Result<nlohmann::json> cleanSizes();
  Result<nlohmann::json> cleanRun(const std::vector<std::string>& args);

  void runDownload(CancelToken token, std::string path, cacheManifest m);
  std::unique_ptr<net::HTTPClient> client(std::chrono::milliseconds overall) const;
  Result<std::string> packagePath(const std::string& folder, const cacheManifest& m) const;
  bool busy() const { return cancel_.has_value() || installing_; }

  CacheServiceDeps deps_;

  mutable std::mutex mu_;  // guards manifest_, cancel_, installing_ (and task_)
  std::optional<cacheManifest> manifest_;
  std::optional<CancelToken> cancel_;  // present exactly while a download runs
  bool installing_ = false;
  std::thread task_;  // the last download task; joined before the next starts

  mutable std::mutex emitMu_;  // guards closed_; held while an event is handed over
  bool closed_ = false;
};

}  // namespace ovk::servercache
