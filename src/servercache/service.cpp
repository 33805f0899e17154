#include "servercache/service.h"

#include <array>

#include "pathguard/cache_paths.h"
#include "platform/env.h"
#include "platform/file_manager.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "servercache/clean.h"
#include "servercache/download.h"
#include "servercache/tree.h"

namespace ovk::servercache {

namespace {

constexpr std::uint32_t kCacheDirMode = 0700;
constexpr std::string_view kMsgNoFolderDialog = "Dialog folder tidak tersedia.";

}  // namespace

CacheService::CacheService(CacheServiceDeps deps) : deps_(std::move(deps)) {
  if (!deps_.runner) deps_.runner = platform::systemProcessRunner();
  if (!deps_.clock) deps_.clock = systemWallClock();
}

CacheService::~CacheService() {
  Close();
  std::thread task;
  {
    std::lock_guard lock(mu_);
    task = std::move(task_);
  }
  // The task takes mu_ once more on its way out, so it is joined unlocked.
  if (task.joinable()) task.join();
}

void CacheService::Close() {
  // The window goes away after this hook; a task still finishing (a final
  // hash is not cut short) has no one left to tell. Silenced before the
  // cancel below, which the task answers at once with its "paused".
  {
    std::lock_guard lock(emitMu_);
    closed_ = true;
  }
  {
    std::lock_guard lock(mu_);
    if (cancel_) cancel_->cancel();
  }
  // A manifest request in flight and an installation end too, so that no
  // page call holds the exit for its whole time limit.
  deps_.appToken.cancel();
}

std::string CacheService::dir() const {
  std::string chosen = deps_.store ? deps_.store->Value(settings::kCacheDir) : std::string();
  if (!chosen.empty()) return chosen;
  // Without a profile folder this stays relative, and every user of the
  // folder refuses it through cacheSafePath.
  return platform::joinPath(platform::userProfileDir(), "Downloads", "OVKCache");
}

Result<std::string> CacheService::needApp() const {
  std::string app = deps_.game.fiveMPath ? deps_.game.fiveMPath() : std::string();
  if (app.empty()) return Error(kMsgNoFiveM);
  if (auto s = pathguard::cacheSafePath(app); !s) return s.error();
  return app;
}

void CacheService::emit(const cacheProgress& p) const {
  std::lock_guard lock(emitMu_);
  if (deps_.shell && !closed_) deps_.shell->emit(kProgressEvent, p.toJSON());
}

Status CacheService::explorer(std::string_view path, bool select) const {
  if (auto s = pathguard::cacheSafePath(path); !s) return s;
  return platform::showInFileManager(*deps_.runner, path, select);
}

std::unique_ptr<net::HTTPClient> CacheService::client(std::chrono::milliseconds overall) const {
  if (deps_.httpClient) return deps_.httpClient(overall);
  return cacheHTTPClient(overall);
}

Result<std::string> CacheService::packagePath(const std::string& folder, const cacheManifest& m) const {
  return pathguard::cacheWithin(folder, cachePackageFileName(m.Version));
}

std::span<const Command<CacheService>> CacheService::commands() {
  // Most commands take the lock themselves, only for the moments they touch
  // the service's state; the folder dialog holds it throughout.
  static constexpr auto done = [](Status s) -> Result<nlohmann::json> {
    if (!s) return s.error();
    return nlohmann::json(nullptr);
  };
  static constexpr std::array<Command<CacheService>, 8> kTable = {{
      {"cache:info", [](CacheService& c, const Args&) { return c.info(); }, false},
      {"cache:start", [](CacheService& c, const Args&) { return done(c.start()); }, false},
      {"cache:pause",
       [](CacheService& c, const Args&) {
         c.pause();
         return done({});
       },
       false},
      {"cache:install", [](CacheService& c, const Args&) { return done(c.install()); }, false},
      {"cache:openFolder", [](CacheService& c, const Args&) { return done(c.openFolder()); }, false},
      {"cache:pickFolder", [](CacheService& c, const Args&) { return c.pickFolder(); }, true},
      {"clean:sizes", [](CacheService& c, const Args&) { return c.cleanSizes(); }, false},
      {"clean:run", [](CacheService& c, const Args& a) { return c.cleanRun(a); }, false},
  }};
  static_assert(commandNamesUnique(kTable));
  return kTable;
}

Result<nlohmann::json> CacheService::Call(std::string_view name, const std::vector<std::string>& args) {
  const auto* command = findCommand(commands(), name);
  if (!command) return Error(kMsgUnknownCacheOp);
  return runCommand(*command, *this, mu_, args);
}

Result<nlohmann::json> CacheService::info() {
  std::string url = deps_.manifestURL ? deps_.manifestURL() : std::string();
  if (url.empty()) return Error(kMsgNoManifestURL);
  // The request runs unlocked: a slow server must not hold up pause or the
  // end of a download.
  auto c = client(kManifestTimeout);
  auto fresh = cacheFetchManifestWithClient(deps_.appToken, url, *c);
  if (!fresh) return fresh.error();

  std::lock_guard lock(mu_);
  // A running download or installation keeps describing its own manifest.
  if (!busy() || !manifest_) manifest_ = std::move(*fresh);
  const cacheManifest& m = *manifest_;
  auto path = packagePath(dir(), m);
  if (!path) return path.error();
  const std::int64_t have = cacheFileSize(*path);
  std::string installed = deps_.store ? deps_.store->Value(settings::kCacheInstalled) : std::string();

  std::string status = "idle";
  if (installing_) {
    status = "installing";
  } else if (cancel_) {
    status = "downloading";
  } else if (installed == m.Version) {
    status = "installed";
  } else if (have == m.Size) {
    status = "done";
  } else if (have > 0) {
    status = "paused";
  }

  nlohmann::json out;
  out["size"] = m.Size;
  out["updated"] = m.Updated;
  out["version"] = m.Version;
  out["have"] = have;
  out["status"] = status;
  out["installedVersion"] = installed;
  out["dir"] = dir();
  std::string app = deps_.game.fiveMPath ? deps_.game.fiveMPath() : std::string();
  out["target"] =
      app.empty() ? nlohmann::json(nullptr) : nlohmann::json(platform::joinPath(app, "data", "server-cache-priv"));
  return out;
}

Status CacheService::start() {
  std::lock_guard lock(mu_);
  if (busy()) return Error(kMsgCacheBusy);
  if (!manifest_) return Error(kMsgNoManifest);
  cacheManifest m = *manifest_;
  std::string folder = dir();
  if (auto s = pathguard::cacheSafePath(folder); !s) return s;
  if (auto s = platform::makeDirs(folder, kCacheDirMode); !s) return s;
  auto path = packagePath(folder, m);
  if (!path) return path.error();

  // The previous task cleared cancel_ before its final event and takes the
  // lock no more, so joining it here cannot wait on us.
  if (task_.joinable()) task_.join();
  CancelToken token;
  cancel_ = token;
  task_ = std::thread(&CacheService::runDownload, this, token, std::move(*path), std::move(m));
  return {};
}

void CacheService::runDownload(CancelToken token, std::string path, cacheManifest m) {
  Status result;
  {
    // The task's token follows the application's: shutting down stops it.
    auto link = deps_.appToken.onCancel([token] { token.cancel(); });
    auto c = client(kDownloadTimeout);
    result = cacheDownloadWithClient(
        token, path, m, [this](const cacheProgress& p) { emit(p); }, *c);
  }
  {
    std::lock_guard lock(mu_);
    cancel_.reset();
  }
  cacheProgress fin;
  fin.have = cacheFileSize(path);
  fin.size = m.Size;
  if (result) {
    fin.status = "done";
  } else if (result.error().canceled()) {
    // A pause that came during the final check does not hide its outcome.
    fin.status = "paused";
  } else {
    fin.status = "error";
    fin.message = result.error().message;
  }
  emit(fin);
}

void CacheService::pause() {
  std::lock_guard lock(mu_);
  if (cancel_) cancel_->cancel();
}

Status CacheService::install() {
  cacheManifest m;
  std::string folder;
  {
    std::lock_guard lock(mu_);
    if (busy()) return Error(kMsgCacheBusy);
    if (!manifest_) return Error(kMsgNoManifest);
    m = *manifest_;
    folder = dir();
    installing_ = true;
  }
  auto done = [this] {
    std::lock_guard lock(mu_);
    installing_ = false;
  };

  Status result = [&]() -> Status {
    auto app = needApp();
    if (!app) return app.error();
    auto path = packagePath(folder, m);
    if (!path) return path.error();
    emit(cacheProgress{"installing", {}, {}, {}, {}, {}});
    // FiveM is asked once, right before the swap: only there does its answer
    // protect anything (it may be started while the stage is built). A
    // refusal leaves the package as it was, ready to install, and the page
    // hears that with the reason as the call's answer.
    bool fiveMRefused = false;
    auto closedCheck = [&]() -> Status {
      Status closed = deps_.game.requireClosed();
      fiveMRefused = !closed;
      return closed;
    };
    // Shutting down stops the installation before its swap: its stage goes
    // with it, and the launcher can end without waiting for a whole package.
    Status r = cacheInstall(*app, *path, m, closedCheck, deps_.clock, deps_.appToken);
    // The installed version is recorded only once the new folder is in place.
    if (r) r = deps_.store->Set(settings::kCacheInstalled, m.Version);
    cacheProgress fin;
    if (r || fiveMRefused) {
      fin.status = r ? "installed" : "done";
      fin.have = m.Size;
      fin.size = m.Size;
    } else {
      fin.status = "error";
      fin.message = r.error().message;
    }
    // The flag drops before the page hears the outcome, so that the info it
    // asks for next no longer reports "installing".
    done();
    emit(fin);
    return r;
  }();
  // Early failures (no FiveM folder, bad package path) send no event; the
  // flag still drops.
  done();
  return result;
}

Status CacheService::openFolder() {
  std::string folder = dir();
  if (auto s = pathguard::cacheSafePath(folder); !s) return s;
  if (auto s = platform::makeDirs(folder, kCacheDirMode); !s) return s;
  return explorer(folder, false);
}

Result<nlohmann::json> CacheService::pickFolder() {
  // The caller holds the lock while the dialog is open, so no download can
  // start meanwhile.
  if (busy()) return Error(kMsgPauseFirst);
  if (!deps_.shell) return Error(kMsgNoFolderDialog);
  shell::FolderDialogOptions opts;
  opts.title = std::string(kPickFolderTitle);
  auto chosen = deps_.shell->folderDialog(opts);
  if (!chosen) return chosen.error();
  if (!chosen->empty()) {
    if (auto s = pathguard::cacheSafePath(*chosen); !s) return s.error();
    if (auto s = deps_.store->Set(settings::kCacheDir, *chosen); !s) return s.error();
  }
  return nlohmann::json(dir());
}

Result<nlohmann::json> CacheService::cleanSizes() {
  auto app = needApp();
  if (!app) return app.error();
  return cacheSizes(*app);
}

Result<nlohmann::json> CacheService::cleanRun(const std::vector<std::string>& args) {
  auto kinds = cacheArg<std::vector<std::string>>(args);
  if (!kinds) return kinds.error();
  if (kinds->size() > kMaxCleanKinds) return Error(kMsgBadCacheList);
  if (auto s = deps_.game.requireClosed(); !s) return s.error();
  auto app = needApp();
  if (!app) return app.error();

  std::lock_guard lock(mu_);
  // The installation's stage, target and backup lie in the folders cleaned
  // here; a download only writes the package file and may go on.
  if (installing_) return Error(kMsgWaitInstall);
  if (auto s = cacheClear(*app, *kinds); !s) return s.error();
  return cacheSizes(*app);
}

}  // namespace ovk::servercache
